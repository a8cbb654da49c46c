#pragma once
// The configuration dialog of VLD3D. This edition shows only its data page:
// its lasting effect is the data path in "CX.ini" with the flag
// "DataPathConfigured" and a few values under the product's settings key.
#include <string>

#include "OptionsStoredValues.h"
#include "general/SharedSettingsSave.h"
#include "general/ZELForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

// The text the hover-hint combo falls back to.
extern const char* const DefaultHoverHintDuration;

// "DataPathConfigured" under the product's settings key (machine-wide);
// false when it is missing or the key cannot be read. When the machine-wide
// store could not be read in full (it may hold the flag), a data path that
// "CX.ini" names and that exists counts as configured.
bool IsDataPathConfigured();

class TOptionsDialog : public TZELForm {
    Q_OBJECT
public:
    explicit TOptionsDialog(QWidget* owner);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabPracticeData = nullptr;
    QWidget* Tab3D = nullptr;
    QWidget* TabImageSources = nullptr;
    QWidget* TabAndrews6E = nullptr;

    QLabel* DataPathDirections = nullptr;
    QLabel* DataPathLabel = nullptr;
    QLineEdit* DataPathEdit = nullptr;
    QPushButton* DataPathBrowse = nullptr;
    // Why the data path box is empty, while "CX.ini" cannot be read.
    QLabel* SettingsFileProblem = nullptr;
    QLabel* OfficePhoneLabel = nullptr;
    QLineEdit* OfficePhoneEdit = nullptr;
    QLabel* PracticeDescription = nullptr;

    QComboBox* ApplicationHoverHintDuration = nullptr;
    QSlider* TextureDetailSlider = nullptr;
    QLabel* TextureDetailLabel = nullptr;
    QGroupBox* LightAngleGroup = nullptr;
    QLineEdit* EditLightElevation = nullptr;
    QLineEdit* EditLightAzimuth = nullptr;
    QGroupBox* ToothColorGroup = nullptr;

    QLabel* NoDuplicateLabel = nullptr;
    QLabel* PhotoButtonBehaviorCX3D = nullptr;

    QComboBox* AndrewsElementIDecimalPlaces = nullptr;
    QComboBox* AndrewsPowerPointMode = nullptr;
    QComboBox* AndrewsValuesForce = nullptr;

    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* Reset3DSettingsButton = nullptr;

    // Whether the first options dialog of this run has been activated (tests
    // start a new "run" by clearing it).
    static void ResetFirstActivation();

    // The form's rescaling, then the button glyphs.
    void ChangeScale(int M, int D) override;

public slots:
    void OKButtonClick();
    void DataPathBrowseClick();
    void PageControl1Change();
    void Reset3DSettingsButtonClick();
    void TextureDetailSliderChange();
    void ReformatIntegerEditorExit();
    void FormActivate();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildPracticeDataPage();
    QWidget* Build3DPage();
    QWidget* BuildImageSourcesPage();
    QWidget* BuildAndrewsPage();
    void SetTabShown(QWidget* page, bool shown);
    bool ShowsAndrewsPage(QWidget* owner) const;
    QComboBox* StoredValueCombo(const std::string& name) const;
    // "CX.ini" as it is now: the data path shown, and the settings in use.
    void ShowSettingsFile();
    // Saves the data path when the person changed it; false (said in a box,
    // and logged) when it could not be saved.
    bool SaveDataPath(const std::string& folder);

    OptionsStoredValues StoredValues;
    std::string FShownDataPath;          // the data path "CX.ini" held when the dialog was shown
    SharedSettingValues FSettingsInUse;  // what "CX.ini" held then, when it could be read
};

class QCheckBox;

// "Reset 3D Options": which settings of the 3D page go back to their defaults.
class TResetOptionsDialog1 : public TZELForm {
    Q_OBJECT
public:
    explicit TResetOptionsDialog1(QWidget* owner);

    QCheckBox* ResetAllCheckbox = nullptr;
    QCheckBox* ResetRefreshDetailCheckbox = nullptr;
    QCheckBox* LightBrightnessCheckbox = nullptr;
    QCheckBox* ModelBrightnessCheckbox = nullptr;
    QCheckBox* ToothBrightnessCheckbox = nullptr;
    QCheckBox* BG3DColor = nullptr;
    QCheckBox* ToothColorCheckbox = nullptr;
    QCheckBox* LightAnglesCheckbox = nullptr;
    QCheckBox* LightSourceCheckbox = nullptr;
    QCheckBox* Options3DViewingCheckbox = nullptr;
    QCheckBox* DepthPeelingCheckbox = nullptr;
    QCheckBox* MaximumTextureDetailCheckbox = nullptr;
    QCheckBox* HoverHintDurationCheckbox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void ResetAllCheckboxClick();
    void ResetCheckboxClick(QCheckBox* box);
};
