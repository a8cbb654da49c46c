#pragma once
// Fixtures of the session tests: the Qt application, a small main window that
// hosts the view area, and patient directories written under the store's
// naming rules.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <QWidget>

#include <cstdlib>
#include <string>

#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "platform/tests/EventPump.h"
#include "PatData.h"
#include "SessionMainWindow.h"
#include "common/vtkPLYWriterD.h"
#include "common/vtkZELFactory.h"
#include "patientstore/ModelNaming.h"
#include "platform/tests/QtTestApp.h"

inline QApplication* EnsureQtApplication()
{
    return &qttest::App("vld_session3d_tests", [] {
        if (!std::getenv("DISPLAY"))
            qttest::OffscreenUnlessSet();
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
        RegisterZELFactory();
    });
}

// True when windows can be shown and drawn with OpenGL.
inline bool HasDisplay()
{
    EnsureQtApplication();
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

// The part of a main window the session reads: a view area of explicit size.
class TestMainWindow : public QWidget, public SessionMainWindowInterface {
public:
    TestMainWindow(int width, int height)
    {
        EnsureQtApplication();
        setWindowFlags(Qt::FramelessWindowHint);
        resize(width, height);
        SessionMainWindow = this;
        ViewAreaRect = QRect(0, 0, width, height);
    }
    ~TestMainWindow() override
    {
        delete Session;
        if (SessionMainWindow == this)
            SessionMainWindow = nullptr;
    }

    TPatData* CurrentPatData() const override { return Session; }
    QWidget* ViewArea() const override { return const_cast<TestMainWindow*>(this); }
    bool ShowPostMaxChecked() const override { return PostMax; }
    bool ShowPostManChecked() const override { return PostMan; }
    bool ShowGenioplastyChecked() const override { return Genioplasty; }
    bool ShowXRayFlat() const override { return true; }
    bool ShowDistanceChecked() const override { return Distance; }

    TPatData* Session = nullptr;
    bool PostMax = false, PostMan = false, Genioplasty = false, Distance = false;
};

// Writes a mesh as a model file of the store's naming into the directory;
// with a texture, the JPEG beside it is named in the file.
void WriteModel(const std::string& directory, ModelType type, platform::TDateTime date, int number,
                vtkPolyData* mesh, const std::string& stamp = std::string(), vtkImageData* texture = nullptr);
// A closed sphere of the given radius at the centre (texture coordinates included).
vtkSmartPointer<vtkPolyData> MakeSphere(double radius, double cx, double cy, double cz, int resolution = 24);
// A small RGB image of one colour.
vtkSmartPointer<vtkImageData> MakeImage(int width, int height, unsigned char r, unsigned char g, unsigned char b);
// An empty file.
void Touch(const std::string& path);

// The average colour of a rectangle of an image is not the background.
bool RegionHasContent(const QImage& image, const QRect& region, QRgb background, int minimumPixels = 20);
// Count of pixels within a region that are mostly red.
int CountRedPixels(const QImage& image, const QRect& region);
