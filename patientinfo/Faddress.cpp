#include "Faddress.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

struct TFmAddress::Impl {};

void MakeBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

void MakeLinkLabel(QLabel* label)
{
    label->setCursor(Qt::PointingHandCursor);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    label->setPalette(p);
}

QPlainTextEdit* NewOneLineMemo(QWidget* parent, const char* name)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFixedHeight(QFontMetrics(memo->font()).height() + 10);
    MakeBold(memo);
    return memo;
}

static QComboBox* NewDataCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    MakeBold(combo);
    return combo;
}

TFmAddress::TFmAddress(QWidget* owner) : QFrame(owner), FImpl(std::make_unique<Impl>())
{
    setObjectName("FmAddress");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    RAdd = new QGroupBox("Address", this);
    RAdd->setObjectName("RAdd");
    outer->addWidget(RAdd);
    auto* grid = new QGridLayout(RAdd);
    AddressLabel = new QLabel("Address", RAdd);
    AddressLabel->setObjectName("AddressLabel");
    Add1 = NewOneLineMemo(RAdd, "Add1");
    Add2 = NewOneLineMemo(RAdd, "Add2");
    CityLabel = new QLabel("City", RAdd);
    CityLabel->setObjectName("CityLabel");
    StateLabel = new QLabel("State", RAdd);
    StateLabel->setObjectName("StateLabel");
    ZipLabel = new QLabel("Zip", RAdd);
    ZipLabel->setObjectName("ZipLabel");
    for (QLabel* l : {CityLabel, StateLabel, ZipLabel})
        MakeLinkLabel(l);
    City = NewDataCombo(RAdd, "City");
    State = NewDataCombo(RAdd, "State");
    Zip = NewDataCombo(RAdd, "Zip");
    Zip->setCompleter(nullptr); // no auto-complete
    grid->addWidget(AddressLabel, 0, 0);
    grid->addWidget(Add1, 0, 1, 1, 3);
    grid->addWidget(Add2, 1, 1, 1, 3);
    grid->addWidget(CityLabel, 2, 0);
    grid->addWidget(City, 2, 1, 1, 3);
    grid->addWidget(StateLabel, 3, 0);
    grid->addWidget(State, 3, 1);
    grid->addWidget(ZipLabel, 3, 2);
    grid->addWidget(Zip, 3, 3);
    FDataControls = {{Add1, "Add1"}, {Add2, "Add2"}, {City, "City"}, {State, "State"}, {Zip, "ZipCode"}};
}

TFmAddress::~TFmAddress() = default;
