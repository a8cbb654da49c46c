/*
 * Shows a message box through a presenter chosen at run time and returns the answer as a
 * MessageBoxResult. ButtonsOf fixes the order of each button set, which DefaultResult indexes and
 * both presenters use. The log presenter appends one tab-separated record and answers the default
 * without showing anything. The Qt presenter builds a QMessageBox, widens it to fit its caption
 * and scrolls a text that is too tall. CurrentMessageBoxPresenter takes an installed presenter
 * first, then the log named by VLD_MESSAGEBOX_LOG, then Qt.
 */
#include "MessageBox.h"

#include "Strings.h"
#include "VclExceptions.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// This order is the order of the buttons in the box and the one a default button counts in:
// YesNoCancel gives Yes 0, No 1, Cancel 2.
std::vector<MessageBoxResult> ButtonsOf(MessageBoxButtons buttons)
{
    using R = MessageBoxResult;
    switch (buttons) {
    case MessageBoxButtons::OK: return {R::OK};
    case MessageBoxButtons::OKCancel: return {R::OK, R::Cancel};
    case MessageBoxButtons::YesNoCancel: return {R::Yes, R::No, R::Cancel};
    case MessageBoxButtons::YesNo: return {R::Yes, R::No};
    case MessageBoxButtons::RetryCancel: return {R::Retry, R::Cancel};
    case MessageBoxButtons::CancelTryContinue: return {R::Cancel, R::TryAgain, R::Continue};
    }
    return {R::OK};
}

const char* ButtonText(MessageBoxResult r)
{
    switch (r) {
    case MessageBoxResult::OK: return "OK";
    case MessageBoxResult::Cancel: return "Cancel";
    // '&' marks the letter that presses the button together with Alt.
    case MessageBoxResult::Abort: return "&Abort";
    case MessageBoxResult::Retry: return "&Retry";
    case MessageBoxResult::Ignore: return "&Ignore";
    case MessageBoxResult::Yes: return "&Yes";
    case MessageBoxResult::No: return "&No";
    case MessageBoxResult::TryAgain: return "&Try Again";
    case MessageBoxResult::Continue: return "&Continue";
    }
    return "OK";
}

std::string Escape(const std::string& text)
{
    // Backslashes are doubled so that "\n" in the record always stands for a line end of the text;
    // the record stays on one line, and a tab in the caption or text cannot shift its fields.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// The window manager shortens a caption that its title bar cannot hold: the
// box is made at least as wide as the caption in a bold face, with room for
// the title bar's icon and buttons beside it.
void KeepCaptionWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Example: a caption 300 pixels wide in bold, with a line height of 16, asks for 300 + 8 × 16
    // = 428 pixels.
    const int wanted = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    // A spacer of zero height across every column of a new bottom row widens the box without
    // making it taller.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// A text taller than the screen can show (the refusals of many files) is
// put into a scroll area of its own, so that the box and its buttons stay on
// the screen; a shorter text is left to the box.
void KeepTextWithinScreen(QMessageBox& box, QWidget* owner)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!grid || !label || !screen)
        return;
    const QRect area = screen->availableGeometry();
    // Narrower than the widest box (a screen of up to 1024 pixels, else 480
    // less than the screen and at most 1000) by room for the icon, the
    // margins and the scroll bar; and room kept for the frame and the buttons.
    const int widest = area.width() <= 1024 ? area.width() : std::min(area.width() - 480, 1000);
    // Example: a 1920-pixel screen gives min(1440, 1000) = 1000 and a text width of 850; an
    // 800-pixel screen gives 800 and 650. The width is never below 200.
    const int width = std::max(200, widest - 150);
    // Twelve text lines of height are left for the frame, caption and buttons, with at least 100
    // pixels kept for the text.
    const int room = std::max(100, area.height() - 12 * label->fontMetrics().height());
    label->setWordWrap(true);
    // Word wrap goes on first, so the height is measured at the chosen width; a text that fits
    // keeps the box's own label.
    if (label->heightForWidth(width) <= room)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    const int index = grid->indexOf(label);
    if (index < 0)
        return;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    // The new label copies the text, its format and its interaction flags; the original is hidden
    // and taken out of the grid, and the scroll area fills its exact cell.
    auto* text = new QLabel(label->text());
    text->setObjectName(QStringLiteral("MessageText"));
    text->setTextFormat(label->textFormat());
    text->setTextInteractionFlags(label->textInteractionFlags());
    text->setWordWrap(true);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("MessageTextScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(text);
    // The scroll bar's width is added so that the text keeps its full width beside it.
    scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), room);
    grid->removeWidget(label);
    label->hide();
    grid->addWidget(scroll, row, column, rows, columns);
}

// Guards the installed presenter, and the log presenter's statics in CurrentMessageBoxPresenter.
std::mutex g_presenterMutex;
std::shared_ptr<MessageBoxPresenter>& Installed()
{
    static std::shared_ptr<MessageBoxPresenter> presenter;
    return presenter;
}

} // namespace

const char* ToString(MessageBoxButtons buttons)
{
    switch (buttons) {
    case MessageBoxButtons::OK: return "OK";
    case MessageBoxButtons::OKCancel: return "OKCancel";
    case MessageBoxButtons::YesNoCancel: return "YesNoCancel";
    case MessageBoxButtons::YesNo: return "YesNo";
    case MessageBoxButtons::RetryCancel: return "RetryCancel";
    case MessageBoxButtons::CancelTryContinue: return "CancelTryContinue";
    }
    return "?";
}

const char* ToString(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::None: return "None";
    case MessageBoxIcon::Information: return "Information";
    case MessageBoxIcon::Warning: return "Warning";
    case MessageBoxIcon::Error: return "Error";
    }
    return "?";
}

const char* ToString(MessageBoxResult result)
{
    switch (result) {
    case MessageBoxResult::OK: return "OK";
    case MessageBoxResult::Cancel: return "Cancel";
    case MessageBoxResult::Abort: return "Abort";
    case MessageBoxResult::Retry: return "Retry";
    case MessageBoxResult::Ignore: return "Ignore";
    case MessageBoxResult::Yes: return "Yes";
    case MessageBoxResult::No: return "No";
    case MessageBoxResult::TryAgain: return "TryAgain";
    case MessageBoxResult::Continue: return "Continue";
    }
    return "?";
}

MessageBoxResult DefaultResult(MessageBoxButtons buttons, MessageBoxDefaultButton defaultButton)
{
    const std::vector<MessageBoxResult> set = ButtonsOf(buttons);
    // The default button's enum value counts into the ButtonsOf order; past the end it falls back
    // to the first button.
    const size_t index = static_cast<size_t>(defaultButton);
    return index < set.size() ? set[index] : set.front();
}

std::string FormatMessageBoxLogRecord(const std::string& caption, MessageBoxIcon icon, MessageBoxButtons buttons,
                                      const std::string& text)
{
    // Four tab-separated fields: caption, icon, buttons and text, with caption and text escaped.
    return Escape(caption) + "\t" + ToString(icon) + "\t" + ToString(buttons) + "\t" + Escape(text);
}

MessageBoxResult LogMessageBoxPresenter::Show(QWidget*, const std::string& caption, const std::string& text,
                                              MessageBoxIcon icon, MessageBoxButtons buttons,
                                              MessageBoxDefaultButton defaultButton)
{
    const std::string line = FormatMessageBoxLogRecord(caption, icon, buttons, text) + "\n";
    // O_APPEND puts each record at the end of the file, even while several processes write to it.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw vcl::EOSError("Cannot write the message box log \"" + path_ + "\". " + std::strerror(errno),
                            static_cast<unsigned>(errno));
    // One write per record, so boxes of several processes never interleave.
    const ssize_t n = ::write(fd, line.data(), line.size());
    // Saved before close can change errno.
    const int err = errno;
    ::close(fd);
    // A short write that leaves no error of its own is reported as lack of space.
    if (n != static_cast<ssize_t>(line.size()))
        throw vcl::EOSError("Cannot write the message box log \"" + path_ + "\". " +
                                std::strerror(n < 0 ? err : ENOSPC),
                            static_cast<unsigned>(err));
    // Nothing is shown; the answer is the default button.
    return DefaultResult(buttons, defaultButton);
}

MessageBoxResult QtMessageBoxPresenter::Show(QWidget* owner, const std::string& caption, const std::string& text,
                                             MessageBoxIcon icon, MessageBoxButtons buttons,
                                             MessageBoxDefaultButton defaultButton)
{
    QMessageBox box(owner);
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    switch (icon) {
    case MessageBoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageBoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageBoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageBoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    const std::vector<MessageBoxResult> set = ButtonsOf(buttons);
    std::vector<std::pair<QAbstractButton*, MessageBoxResult>> made;
    QAbstractButton* escape = nullptr;
    for (const MessageBoxResult r : set) {
        // Every button gets ActionRole, so the answer comes from the made table and not from a
        // role.
        QPushButton* b = box.addButton(QString::fromUtf8(ButtonText(r)), QMessageBox::ActionRole);
        made.emplace_back(b, r);
        if (r == MessageBoxResult::Cancel)
            escape = b;
    }
    const MessageBoxResult def = DefaultResult(buttons, defaultButton);
    for (auto& [button, r] : made)
        if (r == def)
            box.setDefaultButton(static_cast<QPushButton*>(button));
    // Escape answers Cancel, or the only button of an OK box; otherwise No.
    if (!escape && set.size() == 1)
        escape = made.front().first;
    // Of the button sets, only YesNo gets this far, and No becomes its Escape button.
    if (!escape)
        for (auto& [button, r] : made)
            if (r == MessageBoxResult::No)
                escape = button;
    box.setEscapeButton(escape);
    // Runs after all buttons are added, so the caption spacer goes into the grid's last row as it
    // stands then.
    KeepCaptionWhole(box);
    KeepTextWithinScreen(box, owner);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [button, r] : made)
        if (button == clicked)
            return r;
    // With no button clicked, the Escape button's answer is given; every set has one, through
    // Cancel, a single button or No.
    for (auto& [button, r] : made)
        if (button == escape)
            return r;
    return def;
}

MessageBoxPresenter& CurrentMessageBoxPresenter()
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    // An installed presenter wins; the returned reference is valid only while that presenter stays
    // installed.
    if (Installed())
        return *Installed();
    const char* log = std::getenv("VLD_MESSAGEBOX_LOG");
    if (log && log[0]) {
        static std::unique_ptr<LogMessageBoxPresenter> logPresenter;
        static std::string logPath;
        // The log presenter is made again whenever the variable names another path.
        if (!logPresenter || logPath != log) {
            logPath = log;
            logPresenter = std::make_unique<LogMessageBoxPresenter>(logPath);
        }
        return *logPresenter;
    }
    // With the variable unset or empty, boxes are shown through Qt.
    static QtMessageBoxPresenter qt;
    return qt;
}

std::shared_ptr<MessageBoxPresenter> SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter)
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    // The previous presenter is returned so that a caller can put it back; installing null goes
    // back to the log-or-Qt choice.
    auto old = Installed();
    Installed() = std::move(presenter);
    return old;
}

} // namespace platform
