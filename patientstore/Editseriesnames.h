#pragma once
// "Remove Series Names": the user removes entries from the list of recent
// series names. The dialog only edits its copy; the caller stores the result.
#include <string>
#include <vector>

#include "general/ZELForm.h"

class QLabel;
class QListWidget;
class QPushButton;

class TEditSeriesNames : public TZELForm {
    Q_OBJECT
public:
    TEditSeriesNames(QWidget* owner, const std::vector<std::string>& names);

    // The names left after the user's deletions, in their order.
    std::vector<std::string> GetSeriesNames() const { return FNames; }

    QLabel* DirectionsLabel = nullptr;
    QListWidget* SeriesNamesListBox = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* DeleteAllButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void SeriesNamesListBoxClick();
    void DeleteButtonClick();
    void DeleteAllButtonClick();
    void OKButtonClick();

private:
    std::vector<std::string> FNames;
};
