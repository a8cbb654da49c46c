#pragma once
// Shared fixtures of the 3D program's window tests: one QApplication (on the
// display when there is one, as the 3D views need OpenGL), a data path with
// patients made from the generated sample arches, recorded message boxes,
// stand-in import dialogs and the program's own ones.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/tests/EventPump.h"
#include "app3d/tests/ModalScript.h"
#include "app3d/SamplePatient.h"
#include "common/GlyphBitmapScaling.h"
#include "general/ProgressCallback.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"
#include "modelimport/InstallImportDialogs.h"
#include "patientstore/ImportDialogs.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/StoreTestFiles.h"
#include "platform/FileDialog.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/QtTestApp.h"
#include "platform/tests/TestWatch.h"

namespace apptest {

inline QApplication* EnsureApplication()
{
    QApplication* app = &qttest::App("vld_app3d_tests", [] {
        TZELForm::DisableQtHighDpiScaling();
        if (!std::getenv("DISPLAY"))
            qttest::OffscreenUnlessSet();
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    });
    static const bool fixes = (TZELForm::RegisterGlobalFixes(), true);
    (void)fixes;
    return app;
}

// True when windows can be shown and drawn with OpenGL.
inline bool HasDisplay()
{
    EnsureApplication();
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

// Pixels of a 3D view's picture that are not its black background.
inline bool IsModelPixel(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p) > 60;
}

inline int CountModelPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += IsModelPixel(image.pixel(x, y));
    return count;
}

// Drags files over the widget and, when it accepts them, drops them; returns
// whether the drag was accepted. The import that a drop queues has not run yet.
inline bool DropFiles(QWidget* widget, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(QPoint(12, 12), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    if (!move.isAccepted() || move.dropAction() != Qt::CopyAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        return false;
    }
    QDropEvent drop(QPointF(12, 12), actions, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return true;
}

using modaltest::OnNextModal;

#ifdef DRAG_FILES_PROBE
// How a drag of the probe (see drag_files_probe.cpp) ended.
struct DragResult {
    bool ended = false; // false: still on its way after the limit, and stopped
    std::string answer; // "copy", "refused" or "timeout"
    std::string report; // what went wrong and what the screen showed; "" for a copy
};

// Runs the drag probe with the arguments (x y file...) while this program's
// windows answer the drag, at most 300 s; a drag still on its way then is
// stopped (the probe and what it started killed, its press let go).
inline DragResult RunDragProbe(const QStringList& arguments)
{
    DragResult result;
    QProcess probe;
    probe.start(DRAG_FILES_PROBE, arguments);
    result.ended = onscreen::WaitUntil([&] { return probe.state() == QProcess::NotRunning; }, 300000);
    std::string seen;
    if (!result.ended) {
        // What the screen showed while the drag was still on its way.
        seen = testwatch::WhatWasSeen();
        testwatch::KillTree(pid_t(probe.processId()));
        probe.waitForFinished(10000);
        // Its press is not left held by the X server for the tests after.
        onscreen::Xdotool({"mouseup", "1"});
    }
    result.answer = probe.readAllStandardOutput().trimmed().toStdString();
    if (result.answer != "copy") {
        if (seen.empty())
            seen = testwatch::WhatWasSeen();
        result.report = (result.ended ? "the drag ended with \"" + result.answer + "\""
                                      : std::string("the drag had not ended after 300 s")) +
                        " (" + probe.readAllStandardError().trimmed().toStdString() + ") " + seen;
    }
    return result;
}
#endif

// A progress sink that shows nothing and never cancels.
class NullProgress : public zelutil::ProgressCallback {
public:
    bool Report(double, bool) override { return false; }
    bool Restart(double, bool) override { return false; }
};

// A data path in a private home that the settings point at, with the sample
// patient "000123".
class SampleDataPath {
public:
    SampleDataPath()
    {
        EnsureApplication();
        path_ = data_.Path() + "/";
        ConfigureSampleDataPath(path_);
        samplePatient_ = MakeSamplePatient(path_, "000123");
    }
    const std::string& Path() const { return path_; }
    const std::string& SamplePatient() const { return samplePatient_; }
    std::string Folder(const std::string& name) const
    {
        ::mkdir((path_ + name).c_str(), 0755);
        return path_ + name + "/";
    }
    // The folder of a patient "Bea Example" who has no series yet.
    std::string PatientWithoutSeries(const std::string& id) const
    {
        const std::string folder = Folder(id);
        TPatientINI ini(folder);
        ini.ID = id;
        ini.FirstName = "Bea";
        ini.LastName = "Example";
        ini.Save();
        return folder;
    }

private:
    testenv::TempHome home_;
    TestDirectory data_;
    std::string path_;
    std::string samplePatient_;
};

// Stands in for the model-import dialogs: records what it is asked and, for
// model files, runs the given import (a series save by the test).
class RecordingImportDialogs : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string&, const std::string& archiveName, PatientInfoCallback, void*, bool,
                             bool&, bool&, std::set<platform::TDateTime>&) override
    {
        log.push_back("series " + archiveName);
        return false;
    }
    void ShowImportResult(const ImportErrorList& rows) override
    {
        for (const ImportError& row : rows)
            log.push_back("result " + row.Message);
    }
    bool ImportGenericModels(const std::string& targetDirectory, const std::set<std::string>& modelFiles) override
    {
        log.push_back("models " + targetDirectory + " " + std::to_string(modelFiles.size()));
        return importModels ? importModels(targetDirectory, modelFiles) : false;
    }

    std::vector<std::string> log;
    std::function<bool(const std::string&, const std::set<std::string>&)> importModels;
};

class ImportDialogsScope {
public:
    ImportDialogsScope() : dialogs(std::make_shared<RecordingImportDialogs>())
    {
        previous_ = SetImportDialogs(dialogs);
    }
    ~ImportDialogsScope() { SetImportDialogs(previous_); }
    std::shared_ptr<RecordingImportDialogs> dialogs;

private:
    std::shared_ptr<ImportDialogs> previous_;
};

// The program's own import dialogs, set up as at start-up, with a file dialog
// that the test answers, for the life of the object.
class RealImportDialogsScope {
public:
    RealImportDialogsScope() : files(std::make_shared<platform::ScriptedFileDialogPresenter>())
    {
        InstallGlyphBitmapScaling();
        InstallImportDialogs();
        previousFiles_ = platform::SetFileDialogPresenter(files);
    }
    ~RealImportDialogsScope()
    {
        platform::SetFileDialogPresenter(previousFiles_);
        SetImportDialogs(nullptr);
    }
    RealImportDialogsScope(const RealImportDialogsScope&) = delete;
    RealImportDialogsScope& operator=(const RealImportDialogsScope&) = delete;

    std::shared_ptr<platform::ScriptedFileDialogPresenter> files;

private:
    std::shared_ptr<platform::FileDialogPresenter> previousFiles_;
};

// The archive dataPath/name.vld of a patient with the sample's two series
// whose "File.INI" holds the ID id (the export leaves the names out).
inline std::string SampleArchive(const std::string& dataPath, const std::string& name, const std::string& id)
{
    const std::string sources = dataPath + "sources/";
    ::mkdir(sources.c_str(), 0755);
    const std::string source = MakeSamplePatient(sources, name);
    TPatientINI ini(source);
    ini.ID = id;
    ini.Save();
    const std::string archive = dataPath + name + ".vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(source, GetSeriesDates(GetPatientDirectorySeries(source)), ExportCategorySet(), archive,
                           &skip, false, nullptr, 0.0, nullptr);
    return archive;
}

} // namespace apptest
