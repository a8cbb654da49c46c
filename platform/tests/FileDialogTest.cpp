/*
 * Tests the file dialog layer in two ways. A scripted presenter records each request and plays
 * back queued Confirm or Cancel answers, which shows how RunFileDialog remembers each client
 * GUID's last folder in the per-user registry and offers it again. The Qt presenter is driven by a
 * zero-delay timer whose lambda finds the modal QFileDialog once Show's loop runs, then accepts,
 * rejects or types into it. The Qt tests check the title, filters, default extension, typed
 * multi-name choices, the date column and the replace question. Tests that change the presenter,
 * locale or short date format put them back.
 */
#include "platform/tests/EventPump.h"
#include "platform/DateTime.h"
#include "platform/FileDialog.h"
#include "platform/Registry.h"

#include "QtTestApp.h"
#include "TestHome.h"

#include <QAbstractProxyModel>
#include <QLineEdit>
#include <QTest>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace platform;

TEST(FileDialog, EachPurposeRemembersItsFolder)
{
    TestHome home;
    ::mkdir(home.Path("scans").c_str(), 0755);
    ::mkdir(home.Path("exports").c_str(), 0755);
    auto script = std::make_shared<ScriptedFileDialogPresenter>();
    // The presenter in place before is returned and set again at the end of the test.
    auto previous = SetFileDialogPresenter(script);

    // The two requests differ in clientGuid, the key under which each one's last folder is
    // remembered.
    FileDialogRequest open;
    open.clientGuid = "{11111111-2222-3333-4444-555555555555}";
    open.multiSelect = true;
    FileDialogRequest save;
    save.kind = FileDialogKind::Save;
    save.clientGuid = "{AAAAAAAA-2222-3333-4444-555555555555}";

    // A cancelled dialog returns false and must leave paths exactly as it was.
    std::vector<std::string> paths{"untouched"};
    script->Cancel();
    EXPECT_FALSE(RunFileDialog(nullptr, open, paths));
    EXPECT_EQ(paths, std::vector<std::string>{"untouched"});

    // Paths come back in the order the presenter gave them, not sorted.
    script->Confirm({home.Path("scans/b.ply"), home.Path("scans/a.ply")});
    EXPECT_TRUE(RunFileDialog(nullptr, open, paths));
    EXPECT_EQ(paths, (std::vector<std::string>{home.Path("scans/b.ply"), home.Path("scans/a.ply")}));
    script->Confirm({home.Path("exports/p.vld")});
    EXPECT_TRUE(RunFileDialog(nullptr, save, paths));

    // Two more requests are queued so that seen holds five: request 0, before any choice, gets no
    // folder, while requests 3 and 4 are offered the folders of the files last chosen for open and
    // save.
    script->Cancel();
    script->Cancel();
    RunFileDialog(nullptr, open, paths);
    RunFileDialog(nullptr, save, paths);
    const auto& seen = script->Requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].initialFolder, "");
    EXPECT_EQ(seen[3].initialFolder, home.Path("scans"));
    EXPECT_EQ(seen[4].initialFolder, home.Path("exports"));

    // The memory lives in the per-user store; a folder that is gone is not offered.
    Registry reg(RegistryHive::CurrentUser);
    // The value is named by the client GUID and holds the folder, not the chosen file.
    ASSERT_TRUE(reg.OpenKeyReadOnly(FileDialogFoldersKey));
    EXPECT_EQ(reg.ReadString(open.clientGuid), home.Path("scans"));
    ::rmdir(home.Path("exports").c_str());
    script->Cancel();
    RunFileDialog(nullptr, save, paths);
    EXPECT_EQ(script->Requests().back().initialFolder, "");
    SetFileDialogPresenter(previous);
}

TEST(FileDialog, QtPresenterAddsTheDefaultExtension)
{
    TestHome home;
    TestApp();
    FileDialogRequest save;
    save.kind = FileDialogKind::Save;
    save.title = "Export Patient";
    save.filters = {{"Patient archives (*.vld)", "*.vld"}, {"All files", "*.*"}};
    save.defaultExtension = "vld";
    save.initialFolder = home.Root();
    save.okButtonLabel = "Export";
    QStringList filters;
    // The zero-delay timer fires only once Show has entered the dialog's modal loop, so
    // activeModalWidget is then the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->windowTitle(), "Export Patient");
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // Only Doe is typed; the result Doe.vld below shows that the presenter adds
        // defaultExtension.
        dialog->selectFile("Doe");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::vector<std::string> paths;
    QtFileDialogPresenter presenter;
    ASSERT_TRUE(presenter.Show(nullptr, save, paths));
    EXPECT_EQ(paths, std::vector<std::string>{home.Path("Doe.vld")});
    // A filter label that already holds its pattern is kept as it is, while All files gets its
    // pattern appended.
    EXPECT_EQ(filters, (QStringList{"Patient archives (*.vld)", "All files (*.*)"}));

    std::ofstream(home.Path("one.ply")) << "x";
    FileDialogRequest open;
    open.initialFolder = home.Root();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Rejecting makes Show return false.
        dialog->reject();
    });
    EXPECT_FALSE(presenter.Show(nullptr, open, paths));
}

// Several names typed into the file name box, as a person picks two scans
// without the mouse: each of them is chosen, not only the first.
TEST(FileDialog, QtPresenterTakesEveryTypedName)
{
    TestHome home;
    TestApp();
    // Some names end in others (upper.stl in case45_upper.stl, lower.stl in case60_lower.stl), so
    // a name matched as part of a longer one would choose the wrong file.
    for (const char* name : {"upper.stl", "lower.stl", "other.stl", "case45_upper.stl", "case60_lower.stl"})
        std::ofstream(home.Path(name)) << "x";
    FileDialogRequest open;
    open.initialFolder = home.Root();
    open.multiSelect = true;
    open.filters = {{"Scans (*.stl)", "*.stl"}};
    // Each case is the text typed into the name box, quoted names separated by spaces, with the
    // set of file names expected back; a set, because the order of the paths is not checked.
    const struct {
        const char* typed;
        std::set<std::string> chosen;
    } cases[] = {
        {"\"upper.stl\" \"lower.stl\"", {"upper.stl", "lower.stl"}},
        {"\"lower.stl\" \"other.stl\" \"upper.stl\"", {"upper.stl", "lower.stl", "other.stl"}},
        {"\"case45_upper.stl\" \"case60_lower.stl\"", {"case45_upper.stl", "case60_lower.stl"}},
        {"\"upper.stl\" \"case60_lower.stl\"", {"upper.stl", "case60_lower.stl"}},
        {"lower.stl", {"lower.stl"}},
    };
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // treeView and fileNameEdit are the object names of the widgets inside Qt's own
            // non-native dialog.
            auto* view = dialog->findChild<QTreeView*>("treeView");
            auto* proxy = view ? qobject_cast<QAbstractProxyModel*>(view->model()) : nullptr;
            // The view's model may be a proxy over the QFileSystemModel, so the source model is
            // taken when there is one.
            auto* files = qobject_cast<QFileSystemModel*>(proxy ? proxy->sourceModel() : view ? view->model() : nullptr);
            // The folder is read in the background; the box completes from it.
            for (int i = 0; files && i < 500; ++i) {
                testpump::PumpEvents();
                // other.stl is taken as the sign the folder is listed; after 500 pumps of up to 10
                // ms each, about five seconds, the typing goes ahead anyway.
                if (files->index(QString::fromStdString(home.Path("other.stl"))).isValid())
                    break;
            }
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // The window must be active for the key events to reach the name box.
            dialog->activateWindow();
            QTest::qWaitForWindowActive(dialog);
            edit->setFocus();
            // Key by key, each handled before the next, as typing is.
            for (const char* k = c.typed; *k; ++k) {
                QTest::keyClicks(edit, QString(QChar(*k)));
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            // Return accepts the dialog and ends Show.
            QTest::keyClick(edit, Qt::Key_Return);
        });
        std::vector<std::string> paths;
        QtFileDialogPresenter presenter;
        ASSERT_TRUE(presenter.Show(nullptr, open, paths)) << c.typed;
        std::set<std::string> chosen;
        for (const std::string& path : paths)
            chosen.insert(path.substr(path.rfind('/') + 1));
        EXPECT_EQ(chosen, c.chosen) << c.typed;
    }
}

TEST(FileDialog, QtPresenterShowsFileDatesInTheShortDate)
{
    TestHome home;
    TestApp();
    // The date column must follow this short date format under both Qt default locales tried
    // below, the C locale and US English.
    SetShortDateFormat("m/d/yyyy");
    const std::string file = home.Path("one.ply");
    std::ofstream(file) << "x";
    const QDateTime when(QDate(2021, 5, 24), QTime(14, 5));
    // Both the access time and the modification time are set to that moment, in whole seconds.
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    FileDialogRequest open;
    open.initialFolder = home.Root();
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // What the detail view shows: the file model, or a model over it.
            auto* view = dialog->findChild<QTreeView*>("treeView");
            auto* proxy = view ? qobject_cast<QAbstractProxyModel*>(view->model()) : nullptr;
            auto* files = qobject_cast<QFileSystemModel*>(proxy ? proxy->sourceModel() : view ? view->model() : nullptr);
            // The folder is read in the background.
            for (int i = 0; files && i < 500 && shown.isEmpty(); ++i) {
                testpump::PumpEvents();
                // Column 3 of QFileSystemModel is the modification date; the row is found by the
                // file's full path.
                const QModelIndex name = files->index(QString::fromStdString(file)).siblingAtColumn(3);
                // The loop ends once the model has the file's date; the text is read through the
                // proxy when there is one, as the view shows it.
                if (name.isValid() && files->lastModified(name).isValid())
                    shown = (proxy ? proxy->mapFromSource(name) : name).data().toString();
            }
            // Rejecting makes Show return false, which the check below expects; shown is already
            // filled by then.
            dialog->reject();
            EXPECT_NE(files, nullptr) << "no model of the files seen";
        });
        std::vector<std::string> paths;
        QtFileDialogPresenter presenter;
        EXPECT_FALSE(presenter.Show(nullptr, open, paths));
        // Only the first ten characters, the date and the space after it, are compared, so the
        // time that follows does not matter.
        EXPECT_EQ(shown.left(10).toStdString(), "5/24/2021 ") << locale.name().toStdString();
    }
    // The system locale and the empty short date format are put back for later tests.
    QLocale::setDefault(QLocale::system());
    SetShortDateFormat("");
}

// A save dialog that asks before replacing: a chosen file that exists is
// asked about in the dialog's place; No keeps the dialog open (the next try
// is the person's), Yes gives the file back. The scripted presenter, which
// stands in for the dialog in tests, asks the same way.
TEST(FileDialog, AnExistingFileIsGivenBackOnlyAfterYes)
{
    TestHome home;
    TestApp();
    std::ofstream(home.Path("000123.vld")) << "earlier";
    FileDialogRequest save;
    save.kind = FileDialogKind::Save;
    save.defaultExtension = "vld";
    save.initialFolder = home.Root();
    save.overwritePrompt = true;
    std::vector<std::string> asked;
    std::vector<bool> answers;
    // The callback records the path it is asked about and uses up the next queued answer.
    save.confirmReplace = [&](QWidget*, const std::string& path) {
        asked.push_back(path);
        const bool yes = answers.front();
        answers.erase(answers.begin());
        return yes;
    };

    // No, then Yes: the first accept must leave the dialog open, and the second returns the file.
    answers = {false, true};
    bool openAfterNo = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite)) << "Qt's own question would come too";
        // The name typed without extension is asked about as 000123.vld, so the default extension
        // is added before the question.
        dialog->selectFile("000123");
        QMetaObject::invokeMethod(dialog, "accept");
        // Read between the two accepts: after No the dialog is still visible.
        openAfterNo = dialog->isVisible();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::vector<std::string> paths;
    QtFileDialogPresenter presenter;
    ASSERT_TRUE(presenter.Show(nullptr, save, paths));
    EXPECT_TRUE(openAfterNo);
    // Both questions name the full path, extension included.
    EXPECT_EQ(asked, (std::vector<std::string>{home.Path("000123.vld"), home.Path("000123.vld")}));
    EXPECT_EQ(paths, std::vector<std::string>{home.Path("000123.vld")});

    // A new name is not asked about.
    asked.clear();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile("000124");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(presenter.Show(nullptr, save, paths));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(paths, std::vector<std::string>{home.Path("000124.vld")});

    // The scripted presenter asks through the same callback: each queued Confirm is one attempt,
    // No moves on to the next attempt, and Yes returns the file.
    ScriptedFileDialogPresenter script;
    answers = {false, true};
    script.Confirm({home.Path("000123.vld")});
    script.Confirm({home.Path("000123.vld")});
    ASSERT_TRUE(script.Show(nullptr, save, paths));
    EXPECT_EQ(asked.size(), 2u);
    // One No with no further Confirm queued makes Show return false as if cancelled; that brings
    // the questions asked to three.
    answers = {false};
    script.Confirm({home.Path("000123.vld")});
    EXPECT_FALSE(script.Show(nullptr, save, paths)) << "No, then nothing more: the dialog was cancelled";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), home.Path("000123.vld")), 3);

    // The question text has two spaces after its first sentence.
    EXPECT_EQ(ReplaceFileQuestion("/d/000123.vld"), "The file \"/d/000123.vld\" already exists.  Do you want to "
                                                     "replace it?");
}
