#pragma once
// TFmAddress: the address block of a patient record (two lines, city, state
// and zip), bound to the record through its data controls.
#include <QFrame>
#include <memory>

#include "DataControls.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;

class TFmAddress : public QFrame {
    Q_OBJECT
public:
    explicit TFmAddress(QWidget* owner);
    ~TFmAddress() override;

    QGroupBox* RAdd = nullptr;
    QLabel* AddressLabel = nullptr;
    QPlainTextEdit* Add1 = nullptr;
    QPlainTextEdit* Add2 = nullptr;
    QLabel* CityLabel = nullptr;
    QLabel* StateLabel = nullptr;
    QLabel* ZipLabel = nullptr;
    QComboBox* City = nullptr;
    QComboBox* State = nullptr;
    QComboBox* Zip = nullptr;

    // The controls bound through AddressDataSource.
    const DataControlList& AddressDataSource() const { return FDataControls; }

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    DataControlList FDataControls;
};

// A control given its name (control name = member name = object name).
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}
// Bold text, as the frames show their data.
void MakeBold(QWidget* w);
// A label shown as a link: hand cursor, navy, underlined.
void MakeLinkLabel(QLabel* label);
// A one-line memo, as the address lines are.
QPlainTextEdit* NewOneLineMemo(QWidget* parent, const char* name);
