#pragma once
// The texts of the download bar, the permission prompt and the download
// notices in the UI language.

#include "shellkit/app/ui_texts.h"
#include "src/downloads/download_notices.h"
#include "src/texts/language.h"

namespace kestrune {

shellkit::UiTexts localized_ui_texts(UiLanguage language);
DownloadNoticeTexts localized_download_notice_texts(UiLanguage language);

}  // namespace kestrune
