#include "shellkit/gtk/window/gtk_print.h"

#include <gtk/gtkunixprint.h>

#include <string>
#include <system_error>
#include <vector>

#include "shellkit/downloads/download_name.h"
#include "shellkit/gtk/desktop/gtk_desktop_files.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

// One print, from the dialog to the engine's end of it. Deletes itself.
struct PrintJob {
  GObjectPtr<WebKitWebView> view;
  GtkWidget* dialog = nullptr;  // GTK's toplevel, until destroyed
  GObjectPtr<WebKitPrintOperation> operation;
  bool printed = false;  // the engine has finished (or failed) printing
  std::vector<SignalConnection> signals;

  // The job ends once its dialog is gone and nothing (more) is printing.
  void end_when_done() {
    if (dialog == nullptr && (!operation || printed)) {
      delete this;
    }
  }

  static void on_response(GtkDialog* dialog, gint response, gpointer data);
  static void on_dialog_destroyed(GtkWidget* dialog, gpointer data);
  static void on_finished(WebKitPrintOperation* operation, gpointer data);
  static void on_failed(WebKitPrintOperation* operation, GError* error, gpointer data);
};

void PrintJob::on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  guarded("print dialog", [&] {
    if (response == GTK_RESPONSE_OK) {
      auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
      // The dialog's settings name the chosen printer and its options
      // (the file of "Print to File").
      GObjectPtr<GtkPrintSettings> settings = adopt(gtk_print_unix_dialog_get_settings(unix_dialog));
      if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog); printer != nullptr) {
        gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
      }
      job->operation = adopt(webkit_print_operation_new(job->view.get()));
      webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
      webkit_print_operation_set_page_setup(job->operation.get(), gtk_print_unix_dialog_get_page_setup(unix_dialog));
      job->signals.emplace_back(job->operation.get(), "finished", G_CALLBACK(on_finished), job);
      job->signals.emplace_back(job->operation.get(), "failed", G_CALLBACK(on_failed), job);
      webkit_print_operation_print(job->operation.get());
    }
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));  // on_dialog_destroyed follows
}

void PrintJob::on_dialog_destroyed(GtkWidget*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->dialog = nullptr;
  job->end_when_done();  // dismissed, or gone with its window: nothing to print
}

void PrintJob::on_finished(WebKitPrintOperation*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->printed = true;
  job->end_when_done();
}

void PrintJob::on_failed(WebKitPrintOperation*, GError* error, gpointer) {
  // "finished" follows and ends the job.
  g_warning("shellkit: printing failed: %s", error != nullptr ? error->message : "unknown error");
}

// Where "Print to File" suggests to write: the page's title, made a safe
// file name as downloads are, in the download folder, under a name no file
// there has yet (GTK's own default is output.pdf in the current folder).
// Nothing when the download folder is not known.
void suggest_file(GtkPrintUnixDialog* dialog, WebKitWebView* view) {
  const auto folder = desktop_download_folder();
  if (!folder) {
    return;
  }
  const char* title = webkit_web_view_get_title(view);
  const std::string base = safe_download_name(title != nullptr ? title : "");
  std::string name = base;
  std::error_code ec;
  for (unsigned n = 1; n < 1000 && std::filesystem::exists(*folder / (name + ".pdf"), ec); ++n) {
    name = numbered_download_name(base, n);
  }
  GObjectPtr<GtkPrintSettings> settings = adopt(gtk_print_settings_new());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, folder->c_str());  // a path, not a URI
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_unix_dialog_set_settings(dialog, settings.get());
}

}  // namespace

void start_printing(GtkWindow* parent, WebKitWebView* view) {
  auto* job = new PrintJob;
  job->view = retain(view);
  job->dialog = gtk_print_unix_dialog_new(nullptr, parent);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(job->dialog);
  // What the engine's own printing of a page offers.
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                                GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                                GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                                GTK_PRINT_CAPABILITY_SCALE));
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  suggest_file(dialog, view);
  gtk_window_set_modal(GTK_WINDOW(job->dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(job->dialog), TRUE);
  // Connected for the dialog's whole life, which ends before the job's.
  g_signal_connect(job->dialog, "response", G_CALLBACK(PrintJob::on_response), job);
  g_signal_connect(job->dialog, "destroy", G_CALLBACK(PrintJob::on_dialog_destroyed), job);
  gtk_widget_show(job->dialog);
}

}  // namespace shellkit::gtk
