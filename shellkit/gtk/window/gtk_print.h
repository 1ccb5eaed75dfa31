#pragma once
// Printing a window's page: the GTK print dialog, shown without blocking
// the loop, then the web engine's print operation with what the user chose
// there (a printer, or a PDF file through "Print to File", which suggests
// the page's title as the file's name in the download folder).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shellkit::gtk {

// Opens the dialog over parent and returns at once. The print job holds
// what it needs itself: it ends when the dialog is dismissed or closed with
// its window, or when the engine has finished or failed printing. A failure
// is written to the log. UI thread only.
void start_printing(GtkWindow* parent, WebKitWebView* view);

}  // namespace shellkit::gtk
