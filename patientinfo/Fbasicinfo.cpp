#include "Fbasicinfo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Faddress.h"
#include "platform/DateEdit.h"

struct TFmBasicInfo::Impl {};

namespace {

QLineEdit* BoldEdit(QWidget* parent, const char* name)
{
    auto* e = Named(new QLineEdit(parent), name);
    MakeBold(e);
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name, bool editable)
{
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(editable);
    return c;
}

QDateEdit* DatePicker(QWidget* parent, const char* name)
{
    auto* d = Named(new platform::ShortDateEdit(parent), name);
    d->setCalendarPopup(true);
    return d;
}

QLabel* Link(QWidget* parent, const char* text)
{
    auto* l = new QLabel(text, parent);
    MakeLinkLabel(l);
    return l;
}

} // namespace

TFmBasicInfo::TFmBasicInfo(QWidget* owner) : QFrame(owner), FImpl(std::make_unique<Impl>())
{
    setObjectName("FmBasicInfo");
    auto* grid = new QGridLayout(this);

    Phones = Named(new QGroupBox("Contact", this), "Phones");
    auto* phones = new QFormLayout(Phones);
    Home = BoldEdit(Phones, "Home");
    Cell = BoldEdit(Phones, "Cell");
    Email = BoldEdit(Phones, "Email");
    Work = BoldEdit(Phones, "Work");
    WorkExt = BoldEdit(Phones, "WorkExt");
    Pager = BoldEdit(Phones, "Pager");
    phones->addRow("Home Phone", Home);
    phones->addRow("Cell Phone", Cell);
    phones->addRow("Email", Email);
    phones->addRow("Work Phone", Work);
    phones->addRow("Ext", WorkExt);
    phones->addRow("Pager", Pager);

    FmAddress2 = Named(new TFmAddress(this), "FmAddress2");

    GroupBox2 = Named(new QGroupBox("Info", this), "GroupBox2");
    auto* info = new QFormLayout(GroupBox2);
    Title = Combo(GroupBox2, "Title", true);
    Sex = Combo(GroupBox2, "Sex", false);
    Sex->addItems({"", "Male", "Female"});
    BDate = DatePicker(GroupBox2, "BDate");
    AgeLabel = Named(new QLabel("<age>", GroupBox2), "AgeLabel");
    AgeLabel->setTextFormat(Qt::PlainText);
    MaritalStatus = Combo(GroupBox2, "MaritalStatus", false);
    MaritalStatus->addItems({"", "Single", "Married", "Other"});
    info->addRow(Link(GroupBox2, "Title"), Title);
    info->addRow("Gender", Sex);
    info->addRow("Birthday", BDate);
    info->addRow(QString(), AgeLabel);
    info->addRow("Marital Status", MaritalStatus);

    GroupBoxAttendingDoctor = Named(new QGroupBox("Attending Doctor", this), "GroupBoxAttendingDoctor");
    auto* doctor = new QVBoxLayout(GroupBoxAttendingDoctor);
    AttendingDoctor = Combo(GroupBoxAttendingDoctor, "AttendingDoctor", true);
    auto* doctorLabel = new QLabel("Attending Doctor", GroupBoxAttendingDoctor);
    doctorLabel->hide();
    doctor->addWidget(AttendingDoctor);

    grbxMiscStatus = Named(new QGroupBox("History", this), "grbxMiscStatus");
    auto* history = new QFormLayout(grbxMiscStatus);
    Visit = DatePicker(grbxMiscStatus, "Visit");
    dtpStartDate = DatePicker(grbxMiscStatus, "dtpStartDate");
    dtpEndDate = DatePicker(grbxMiscStatus, "dtpEndDate");
    Recall = DatePicker(grbxMiscStatus, "Recall");
    TxStatus = Combo(grbxMiscStatus, "TxStatus", true);
    RecallWhy = Combo(grbxMiscStatus, "RecallWhy", true);
    history->addRow("Initial Contact", Visit);
    history->addRow("Tx Start Date", dtpStartDate);
    history->addRow("Tx End Date", dtpEndDate);
    history->addRow(Link(grbxMiscStatus, "Tx Status"), TxStatus);
    history->addRow("Recall Date", Recall);
    history->addRow(Link(grbxMiscStatus, "Recall Reason"), RecallWhy);

    grbxMedicalAlert = Named(new QGroupBox("Medical Alerts", this), "grbxMedicalAlert");
    {
        QPalette p = grbxMedicalAlert->palette();
        p.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
        grbxMedicalAlert->setPalette(p);
    }
    auto* alerts = new QVBoxLayout(grbxMedicalAlert);
    MedicalAlert = Named(new QTextEdit(grbxMedicalAlert), "MedicalAlert");
    MedicalAlert->setAcceptRichText(false);
    MedicalAlert->setTextColor(Qt::red);
    MakeBold(MedicalAlert);
    Med = Combo(grbxMedicalAlert, "Med", false);
    alerts->addWidget(MedicalAlert);
    alerts->addWidget(Med);
    alerts->addWidget(Link(grbxMedicalAlert, "Edit list of alerts..."));

    grbxHobbies = Named(new QGroupBox("Hobbies", this), "grbxHobbies");
    auto* hobbies = new QVBoxLayout(grbxHobbies);
    Hobbies = Named(new QTextEdit(grbxHobbies), "Hobbies");
    Hobbies->setAcceptRichText(false);
    Hob = Combo(grbxHobbies, "Hob", false);
    hobbies->addWidget(Hobbies);
    hobbies->addWidget(Hob);
    hobbies->addWidget(Link(grbxHobbies, "Edit list of hobbies..."));

    GroupBox1 = Named(new QGroupBox("Notes", this), "GroupBox1");
    auto* notes = new QVBoxLayout(GroupBox1);
    Comment = Named(new QTextEdit(GroupBox1), "Comment");
    Comment->setAcceptRichText(false);
    Comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnAddDtnTime = Named(new QPushButton("Add", GroupBox1), "btnAddDtnTime");
    notes->addWidget(Comment);
    notes->addWidget(btnAddDtnTime);

    picturePanel = Named(new QGroupBox(this), "picturePanel");

    grid->addWidget(Phones, 0, 0);
    grid->addWidget(FmAddress2, 1, 0);
    grid->addWidget(GroupBox2, 0, 1);
    grid->addWidget(GroupBoxAttendingDoctor, 1, 1);
    grid->addWidget(grbxMiscStatus, 0, 2);
    grid->addWidget(grbxMedicalAlert, 1, 2);
    grid->addWidget(grbxHobbies, 2, 0);
    grid->addWidget(GroupBox1, 2, 1);
    grid->addWidget(picturePanel, 2, 2);

    FDataControls = {{Home, "HomePhone"},       {Cell, "CellPhone"},
                     {Email, "Email"},          {Work, "WorkPhone"},
                     {WorkExt, "WorkPhoneExt"}, {Pager, "PagerNo"},
                     {Title, "Title"},          {AttendingDoctor, "AttendingDoctor"},
                     {TxStatus, "TxStatus"},    {RecallWhy, "RecallWhy"},
                     {MedicalAlert, "MedAlert"}, {Hobbies, "Hobbies"},
                     {Comment, "Comment"}};
}

TFmBasicInfo::~TFmBasicInfo() = default;
