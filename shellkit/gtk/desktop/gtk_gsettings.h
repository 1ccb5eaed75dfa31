#pragma once
// Reading a desktop's setting through GSettings only where its schema is
// installed: g_settings_new aborts the program on a schema it does not know.

#include <gio/gio.h>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

// The settings of `schema`, or null when the schema or its `key` is not
// installed on this machine.
inline GObjectPtr<GSettings> installed_settings(const char* schema, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) {
    return nullptr;
  }
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (found == nullptr) {
    return nullptr;
  }
  const bool has_key = g_settings_schema_has_key(found, key) != FALSE;
  g_settings_schema_unref(found);
  return has_key ? adopt(g_settings_new(schema)) : nullptr;
}

}  // namespace shellkit::gtk
