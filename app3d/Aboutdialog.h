#pragma once
// VLD3D's about dialog: the customer's picture, name, description,
// disclaimer and submission address, the maker's notice, the version and the
// update check.
#include <string>

#include "general/ZELForm.h"

class QLabel;
class QPushButton;

// The version line: the three numbers of the installed product joined by
// "."; with the build text in parentheses when all are 0; "Unknown setup
// version (<build>)" when numbers is null.
std::string FormatVersionText(const int* numbers, const std::string& buildText);

extern const char* const SubmissionEMailAddress;

class TAboutDialog : public TZELForm {
    Q_OBJECT
public:
    explicit TAboutDialog(QWidget* owner);

    // The update check started an update: the main window closes too.
    bool IsCloseRequested() const { return CloseRequested; }

    // The form's rescaling, then the three pictures resampled to match.
    void ChangeScale(int M, int D) override;

    QLabel* VLDImage = nullptr;
    QLabel* FullImage = nullptr;
    QLabel* ViewerImage = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* Version = nullptr;
    QLabel* VLDDescription = nullptr;
    QLabel* VLDName = nullptr;
    QLabel* VLDEMailLink = nullptr;
    QLabel* VLDDisclaimer = nullptr;
    QLabel* TarnwickLink = nullptr;
    QLabel* PhoneLabel = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* btnOk = nullptr;

public slots:
    void UpdateButtonClick();
    void VLDEMailLinkClick();
    void TarnwickLinkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CloseRequested = false;
};
