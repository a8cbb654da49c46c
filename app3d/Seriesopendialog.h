#pragma once
// "Select Series": picks the model series the main window shows.
#include <string>
#include <vector>

#include "SeriesInfo.h"
#include "general/ZELForm.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class TSeriesOpenDialog : public TZELForm {
    Q_OBJECT
public:
    TSeriesOpenDialog(QWidget* owner, const std::string& patientDirectory);

    // The selected row of the model list, or an empty SeriesInfo (date 0).
    SeriesInfo GetSelectedSeries() const;

    QLabel* ModelSeriesLabel = nullptr;
    QListWidget* ModelSeriesList = nullptr;
    QFrame* SeriesBevel1 = nullptr;
    QLabel* ImageSeriesLabel = nullptr;
    QListWidget* ImageSeriesList = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void ModelSeriesListClick();
    void ImageSeriesListClick();
    void OpenButtonClick();

private:
    bool HasSelection() const;
    std::vector<SeriesInfo> FRows;
};
