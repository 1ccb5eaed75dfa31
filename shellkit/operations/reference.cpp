/*
 * Builds the page API reference as one Markdown string from the same operation tables that declare
 * the calls. The refusal texts come mostly from the functions and constants that hold their
 * wording, called with placeholders such as "<operation>", so the document follows a change in
 * them. Small helpers each render one table cell, and page_api_reference puts the cells into rows,
 * section by section, holding back operations without a handler for a closing table.
 * framework_reference_sections supplies the input for the framework's own tables.
 */
#include "shellkit/operations/reference.h"

#include "shellkit/access/access.h"
#include "shellkit/app/page_calls.h"
#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/operations/catalog.h"

namespace shellkit::operations {

namespace {

// A Markdown code span of `text`, fit for a table cell.
std::string code(std::string_view text) {
  // A bare "|" ends a table cell even inside a code span, so it is escaped: a|b becomes a\|b.
  std::string escaped;
  for (const char c : text) {
    if (c == '|') {
      escaped += '\\';
    }
    escaped += c;
  }
  // A backtick in the text would close a span fenced by single ones, hence the double fence. The
  // padding spaces keep a backtick at either end of the text apart from the fence, and Markdown
  // drops them when rendering.
  if (text.find('`') == std::string_view::npos) {
    return "`" + escaped + "`";
  }
  return "`` " + escaped + " ``";
}

std::string_view where(Execution execution) {
  switch (execution) {
    case Execution::ui_thread: return "the UI thread";
    case Execution::async_runtime: return "the async runtime";
    case Execution::blocking_pool: return "the blocking pool";
  }
  // Reached only by a value that is none of the enumerators. Without a default case, compilers can
  // warn when a new enumerator is not handled above.
  return "";
}

// The common prefix of a table's names ("window" of "window.close").
std::string prefix_of(std::span<const Operation> table) {
  // front() on an empty span is undefined, so this check must come first. Only the first name is
  // read and stands for the whole table; a name without a dot is returned whole, since find then
  // gives npos.
  if (table.empty()) {
    return {};
  }
  const std::string_view name = table.front().name;
  return std::string(name.substr(0, name.find('.')));
}

// The arguments of an operation, for its table cell.
std::string arguments_of(const Operation& operation) {
  std::string cell;
  // The scoped key is listed before the decoded arguments, and a cell it has started also keeps
  // "none" from being written.
  if (operation.scope != nullptr) {
    cell += code(operation.scope->key) + " a string (required), judged against the open scope";
  }
  if (operation.arguments.empty() && cell.empty()) {
    return "none";
  }
  for (const auto& argument : operation.arguments) {
    if (!cell.empty()) {
      cell += "; ";
    }
    // An empty key marks a decoder that does not stand for one named argument, such as the tray's
    // reachable_tray. Its expected text is then printed without a key, and presence follows in
    // brackets only if there is one. These texts are not passed through code(), so a "|" in them
    // would split the cell.
    if (argument.key.empty()) {
      if (argument.expected.empty()) {
        cell += "more, read by the operation itself";
      } else {
        cell += std::string(argument.expected) + (argument.presence.empty() ? "" : " (" + argument.presence + ")");
      }
      continue;
    }
    cell += code(argument.key) + " " + std::string(argument.expected) + " (" + argument.presence + ")";
    // The usual wording is already given in the table of refusals every call may get; only an
    // argument that departs from it spells out its own form here.
    if (argument.wording != arguments::Wording::value) {
      cell += ", refused with " + code(arguments::refusal_form(argument, operation.name, "<what it is>"));
    }
  }
  return cell;
}

// The operation's own refusals, beyond the ones every call may get.
std::string refusals_of(const Operation& operation) {
  // The scope's refusal comes first, then the declared errors, separated by commas. An operation
  // with neither gets an empty cell.
  std::string cell;
  if (operation.scope != nullptr) {
    cell += code(operation.scope->key) +
            " outside the capability's open scope (judged in the framework's own "
            "serialization of it): " +
            code(outside_open_scope("<url>"));
  }
  for (const auto error : operation.errors) {
    cell += (cell.empty() ? "" : ", ") + code(error);
  }
  return cell;
}

}  // namespace

std::string page_api_reference(std::span<const ReferenceSection> sections) {
  std::string out =
      "# Page API reference\n\n"
      "<!-- Generated from the operation tables by scripts/page-api-reference: change the tables, then run it. -->\n\n"
      "Every operation a page may call with `invoke(name, args)`, by the table it is declared in. A call is first "
      "put to the access check (the capability must grant the operation's permission to the calling window and "
      "page), then its arguments are decoded in the order listed; the first that does not decode refuses the "
      "call, and the operation does not run. Keys not listed are ignored.\n\n"
      "Runs on says where the operation's work starts: the UI thread, the async runtime (its worker threads) "
      "or the blocking pool (threads for work that waits on disk or a peer).\n\n"
      "## Refusals every call may get\n\n"
      "| When | The call is rejected with |\n|---|---|\n";
  // Only the second column is passed through code(); the first goes in as it is and must hold no
  // "|".
  const auto row = [&](std::string_view when, std::string_view text) {
    out += "| " + std::string(when) + " | " + code(text) + " |\n";
  };
  row("the operation is not granted to the window and page", refusal_text("<operation>"));
  row("no operation of that name is served", not_found_text("<operation>"));
  row("the arguments are not a JSON object", arguments::not_an_object_form("<operation>", "<what they are>"));
  // The empty object has no keys, so this yields the wording for an absent argument.
  row("a required argument is absent or null",
      arguments::refusal(nlohmann::json::object(), "<key>", "<operation>", "", arguments::Wording::value));
  row("an argument is not what the operation takes (unless its row says otherwise)",
      arguments::refusal_form(arguments::Description{"<key>", "<what it takes>", {}}, "<operation>", "<what it is>"));
  row("the operation ended without answering", Responder::unanswered_error);
  row("the operation failed with an error", "<the error's own text>");
  row("the operation failed without an error", failed_text("<operation>"));
  row("the message is larger than the bridge takes", bridge::oversized_error);
  row("the message nests deeper than the bridge takes", bridge::too_deep_error);
  out += "\n";

  // Gathered across all sections for one table at the end. The pointers refer to elements of the
  // callers' tables, which the sections only view, so those tables must outlive this call.
  std::vector<const Operation*> unserved;
  for (const auto& section : sections) {
    out += "## " + section.title + "\n\n";
    if (!section.note.empty()) {
      out += section.note + "\n\n";
    }
    out += "| Operation | Permission | Runs on | Arguments | Its own refusals |\n|---|---|---|---|---|\n";
    for (const Operation& operation : section.table) {
      // An operation without a serve handler is left out of its section's table, though the
      // section's heading and table header are written even if no row follows.
      if (!operation.serve) {
        unserved.push_back(&operation);
        continue;
      }
      out += "| " + code(operation.name) + " | " + code(operation.permission) + " | " +
             std::string(where(operation.execution)) + " | " + arguments_of(operation) + " | " +
             refusals_of(operation) + " |\n";
    }
    out += "\n";
  }
  if (!unserved.empty()) {
    out +=
        "## Named by permissions, not served\n\n"
        "A capability may grant these; a call of one is refused as not found.\n\n"
        "| Operation | Permission |\n|---|---|\n";
    for (const Operation* operation : unserved) {
      out += "| " + code(operation->name) + " | " + code(operation->permission) + " |\n";
    }
  }
  // Each block ends with a blank line to part it from the next; after the last one this cuts the
  // text back to a single final newline.
  while (out.ends_with("\n\n")) {
    out.pop_back();
  }
  return out;
}

// Framework tables come first, then service tables, which alone carry a note. Each section holds a
// span and not a copy, so the tables must live as long as the sections are used.
std::vector<ReferenceSection> framework_reference_sections() {
  std::vector<ReferenceSection> sections;
  for (const auto table : framework_tables()) {
    sections.push_back({"The framework's `" + prefix_of(table) + ".*` operations", {}, table});
  }
  for (const auto table : service_tables()) {
    sections.push_back({"The `" + prefix_of(table) + "` service's operations",
                        "Served when the application registers the service.", table});
  }
  return sections;
}

}  // namespace shellkit::operations
