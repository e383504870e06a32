/*
 * Registers the review prompt as a picture of its own: the alert has no parent and is the subject
 * itself.
 */
#include "screenshot_registry.h"

#include "reviewprompt/review_prompt_dialog.h"

#include <QMessageBox>

using namespace corvalen::screenshots;

CORVALEN_SCREENSHOT("review-prompt", [](ScreenshotContext&) -> std::unique_ptr<QWidget> {
    return std::unique_ptr<QWidget>(corvalen::ReviewPromptDialog::makeAlert(1234, "example.org", nullptr));
});
