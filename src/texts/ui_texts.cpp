/*
 * Keeps the wording of downloads, permission prompts and the spelling menu in three languages and
 * copies one language of it into the records that the framework and the download notices take. The
 * tables are constants private to this code, so the two public functions are the way to reach
 * them. Both work from the language passed in and keep no state, so a change of language needs a
 * new call. Placeholders and access-key marks pass through untouched, except that the notice
 * labels lose their marks.
 */
#include "src/texts/ui_texts.h"

namespace kestrune {

namespace {

using Text = LocalizedText;

// Each entry lists English, Polish, Swedish, in the member order of LocalizedText. All three are
// plain strings, so swapped languages would still compile. {name} is not filled in here and must
// stay spelled the same in each translation, though its place in the sentence may differ.
constexpr Text download_running{"Downloading {name}", "Pobieranie: {name}", "Laddar ner {name}"};
constexpr Text download_done{"{name} downloaded", "Pobrano: {name}", "{name} har laddats ner"};
constexpr Text download_failed{"{name} could not be downloaded", "Nie uda\u0142o si\u0119 pobra\u0107: {name}",
                               "{name} kunde inte laddas ner"};
// The underscore marks the access key and stands before a different letter in each language: O, O
// with an acute accent, and O with a diaeresis.
constexpr Text download_open{"_Open", "_Otw\u00f3rz", "_\u00d6ppna"};
constexpr Text spelling_languages{"Spelling Languages", "J\u0119zyki sprawdzania pisowni", "Stavningsspr\u00e5k"};
constexpr Text download_link{"_Download Linked File", "_Pobierz plik z odno\u015bnika", "_H\u00e4mta l\u00e4nkad fil"};
constexpr Text download_show{"Show in _folder", "Poka\u017c w _folderze", "Visa i _mapp"};
constexpr Text download_cancel{"Cancel", "Anuluj", "Avbryt"};
constexpr Text download_open_failed{"No application on this computer opens {name}.",
                                    "\u017badna aplikacja na tym komputerze nie otwiera pliku {name}.",
                                    "Inget program p\u00e5 datorn \u00f6ppnar {name}."};
constexpr Text download_show_failed{"The folder of {name} could not be shown.",
                                    "Nie uda\u0142o si\u0119 pokaza\u0107 folderu pliku {name}.",
                                    "Mappen f\u00f6r {name} kunde inte visas."};
constexpr Text close{"Close", "Zamknij", "St\u00e4ng"};
// The two notice titles have no counterpart in UiTexts; localized_download_notice_texts() is what
// reads them.
constexpr Text notice_done_title{"Download complete", "Pobieranie zako\u0144czone", "Nedladdningen \u00e4r klar"};
constexpr Text notice_failed_title{"Download failed", "Pobieranie nie powiod\u0142o si\u0119",
                                   "Nedladdningen misslyckades"};
// {origin} stays in the text like {name} above, and each permission sentence has to carry it so
// that the prompt can say who is asking.
constexpr Text permission_camera{"{origin} wants to use your camera.", "{origin} chce u\u017cy\u0107 Twojej kamery.",
                                 "{origin} vill anv\u00e4nda din kamera."};
constexpr Text permission_microphone{"{origin} wants to use your microphone.",
                                     "{origin} chce u\u017cy\u0107 Twojego mikrofonu.",
                                     "{origin} vill anv\u00e4nda din mikrofon."};
// A sentence of its own, because the two single requests cannot be joined word by word: Polish and
// Swedish would repeat the verb and the possessive.
constexpr Text permission_camera_and_microphone{"{origin} wants to use your camera and microphone.",
                                                "{origin} chce u\u017cy\u0107 Twojej kamery i mikrofonu.",
                                                "{origin} vill anv\u00e4nda din kamera och mikrofon."};
constexpr Text permission_screen{"{origin} wants to share your screen.",
                                 "{origin} chce udost\u0119pni\u0107 Tw\u00f3j ekran.",
                                 "{origin} vill dela din sk\u00e4rm."};
constexpr Text permission_geolocation{"{origin} wants to know your location.",
                                      "{origin} chce pozna\u0107 Twoj\u0105 lokalizacj\u0119.",
                                      "{origin} vill veta var du befinner dig."};
constexpr Text permission_notifications{"{origin} wants to show notifications.",
                                        "{origin} chce wy\u015bwietla\u0107 powiadomienia.",
                                        "{origin} vill visa aviseringar."};
constexpr Text permission_clipboard{"{origin} wants to read your clipboard.",
                                    "{origin} chce odczyta\u0107 Tw\u00f3j schowek.",
                                    "{origin} vill l\u00e4sa ditt urklipp."};
constexpr Text permission_allow{"_Allow", "_Zezw\u00f3l", "_Till\u00e5t"};
constexpr Text permission_deny{"_Deny", "_Odm\u00f3w", "_Neka"};

}  // namespace

shellkit::UiTexts localized_ui_texts(UiLanguage language) {
  // Fields are assigned by name, so their order does not matter, but a field left out here keeps
  // whatever UiTexts gives it by default. A new text therefore needs both a table above and a line
  // below.
  shellkit::UiTexts texts;
  texts.download_running = download_running.in(language);
  texts.download_done = download_done.in(language);
  texts.download_failed = download_failed.in(language);
  texts.download_open = download_open.in(language);
  texts.download_show = download_show.in(language);
  texts.download_link = download_link.in(language);
  texts.spelling_languages = spelling_languages.in(language);
  texts.download_cancel = download_cancel.in(language);
  texts.download_open_failed = download_open_failed.in(language);
  texts.download_show_failed = download_show_failed.in(language);
  texts.close = close.in(language);
  texts.permission_camera = permission_camera.in(language);
  texts.permission_microphone = permission_microphone.in(language);
  texts.permission_camera_and_microphone = permission_camera_and_microphone.in(language);
  texts.permission_screen = permission_screen.in(language);
  texts.permission_geolocation = permission_geolocation.in(language);
  texts.permission_notifications = permission_notifications.in(language);
  texts.permission_clipboard = permission_clipboard.in(language);
  texts.permission_allow = permission_allow.in(language);
  texts.permission_deny = permission_deny.in(language);
  return texts;
}

namespace {

// A button's label without its access key ("_Open": "Open"; "__" is an underscore).
std::string without_access_key(std::string_view label) {
  std::string plain;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // Skips the underscore and copies the character after it without looking at it again, which is
    // how "__" yields one underscore: "a__b" becomes "a_b" and "Show in _folder" becomes "Show in
    // folder". An underscore at the very end has nothing to mark and is kept. Going byte by byte
    // does not harm UTF-8 letters, since no byte of a multi-byte character equals an underscore.
    if (label[i] == '_' && i + 1 < label.size()) {
      ++i;
    }
    plain += label[i];
  }
  return plain;
}

}  // namespace

DownloadNoticeTexts localized_download_notice_texts(UiLanguage language) {
  // The button labels come from the download bar's own entries, so a changed wording reaches both
  // places. Designated initializers must follow the declaration order of DownloadNoticeTexts.
  return {.done_title = notice_done_title.in(language),
          .failed_title = notice_failed_title.in(language),
          .open_label = without_access_key(download_open.in(language)),
          .show_label = without_access_key(download_show.in(language))};
}

}  // namespace kestrune
