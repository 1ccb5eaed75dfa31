#pragma once
// The texts of the shell's own tray icon, in the UI languages.

#include <cstdint>
#include <string>

#include "src/texts/language.h"

namespace kestrune::texts {

inline constexpr LocalizedText tray_open{"Open Kestrune", "Otw\u00f3rz Kestrune", "\u00d6ppna Kestrune"};
inline constexpr LocalizedText tray_start_at_login{"Start at Login", "Uruchamiaj przy logowaniu",
                                                   "Starta vid inloggning"};
inline constexpr LocalizedText tray_notification_sounds{"Notification Sounds", "D\u017awi\u0119ki powiadomie\u0144",
                                                        "Aviseringsljud"};
inline constexpr LocalizedText tray_quit{"Quit Kestrune", "Zako\u0144cz Kestrune", "Avsluta Kestrune"};
inline constexpr LocalizedText tray_autostart_failed{"Kestrune cannot start at login",
                                                     "Kestrune nie mo\u017ce uruchamia\u0107 si\u0119 przy logowaniu",
                                                     "Kestrune kan inte starta vid inloggning"};

// "Kestrune: 3 unread", with the plural form the language needs.
std::string tray_unread(UiLanguage language, std::int64_t count);

}  // namespace kestrune::texts
