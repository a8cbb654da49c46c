#pragma once
// "Change Series": asks for a series name and date, either to rename and
// re-date an existing series (mode 0) or to choose the series that receives a
// new scan (mode 1). The name box offers the recent names of the MRU list
// "SeriesNames"; a double click on it opens the dialog that removes names.
#include <set>
#include <string>
#include <vector>

#include "SeriesInfo.h"
#include "general/ZELForm.h"
#include "general/Zelpopup.h"
#include "platform/DateTime.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;

// The refusal of a new date that another series of the patient has.
extern const char* const TakenSeriesDateText;

class TChangeSeries : public TZELForm {
    Q_OBJECT
public:
    enum { RenameSeriesMode = 0, SaveNewScanMode = 1 };

    TChangeSeries(QWidget* owner, const std::string& patientDirectory, platform::TDateTime seriesDate, int mode);

    // The name text and the picked date in whole days.
    SeriesInfo GetSeriesInfo() const;
    // Shows a name and date typed before (the dialog coming back after its
    // save did not go through), as if typed again.
    void ShowTyped(const SeriesInfo& typed);

    QLabel* DirectionsLabel = nullptr;
    QListWidget* ImageSeriesList = nullptr;
    QLabel* SeriesNameLabel = nullptr;
    QComboBox* SeriesName = nullptr;
    QLabel* SeriesDateLabel = nullptr;
    QDateEdit* SeriesDate = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void RefreshListBoxSelection();
    void ImageSeriesListClick();
    void OKButtonClick();
    void SeriesNameDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The series' own day when the dialog renames one (the files' day).
    bool IsInitialDay(platform::TDateTime date) const;
    // Whether a series of the patient has files named by that day.
    bool HasSeriesNamedOn(platform::TDateTime date) const;
    platform::TDateTime PickedDate() const;
    void SetPickedDate(platform::TDateTime date);
    void FillRecentNames(const std::vector<std::string>& names);

    std::vector<SeriesInfo> FRows;
    std::set<SeriesInfo> FSeries;
    platform::TDateTime FInitialDate;
    int FMode;
    MRUList FSeriesNames;
};
