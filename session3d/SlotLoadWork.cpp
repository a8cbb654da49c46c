/*
 * Runs one slot's load on a worker thread and publishes each finished stage under a mutex, so
 * another thread can wait for it with WaitFor. Run calls Steps, turns any exception into Error and
 * always ends by advancing to Done, so once Run returns no waiter stays blocked, even after a
 * failure. Steps reads the model and texture, converts colour marks, shallow-copies the mesh,
 * cleans it, runs the filter chain and computes normals, each stage fed by the one before.
 */
#include "SlotLoadWork.h"

#include <exception>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include "common/ModelTexture.h"
#include "common/vtkCleanPolyDataD.h"
#include "common/vtkPolyDataNormalsD.h"
#include "common/vtkPolyDataFilterSet.h"
#include "platform/VclExceptions.h"

SlotLoadWork::SlotLoadWork(int slot, SlotFiles files, vtkSmartPointer<vtkPolyDataFilterSet> chain)
    : Slot(slot), Files(std::move(files)), Chain(std::move(chain))
{
}

void SlotLoadWork::Advance(Stage stage)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Reached = stage;
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once; notify_all
    // wakes the waiters of every stage.
    Changed.notify_all();
}

void SlotLoadWork::WaitFor(Stage stage)
{
    std::unique_lock<std::mutex> lock(Mutex);
    // Stages only grow, so a wait for a stage already passed returns at once; after an early
    // return or an exception, Done satisfies every wait.
    Changed.wait(lock, [&] { return Reached >= stage; });
}

void SlotLoadWork::Run()
{
    try {
        Steps();
    } catch (const std::exception& e) {
        Error = e.what();
    } catch (const vcl::Exception& e) {
        Error = e.Message();
    } catch (...) {
        Error = "unknown error";
    }
    Advance(Done);
}

void SlotLoadWork::Steps()
{
    Mesh = vtkSmartPointer<vtkPolyData>::New();
    Image = vtkSmartPointer<vtkImageData>::New();
    Result = LoadPlyWithTexture(Files.Read.c_str(), Mesh, Image, nullptr);
    Advance(Read);
    // An unreadable file stops here: Copy, Cleaning, Chain and Normals stay unset, and Run still
    // moves on to Done.
    if (Result == kModelUnreadable)
        return;

    // Slots from 2 on keep their RGB colours, pass through uncleaned and get normals without
    // splitting.
    const bool face = Slot >= 2;
    if (!face)
        ConvertRgbToVertMarks(Mesh);
    // Nothing writes to the loaded mesh or its copy, so the copy shares its arrays.
    Copy = vtkSmartPointer<vtkPolyData>::New();
    Copy->ShallowCopy(Mesh);
    Advance(Copied);

    if (face) {
        Cleaning = vtkSmartPointer<vtkPolyDataPassThroughFilter>::New();
    } else {
        auto clean = vtkSmartPointer<vtkCleanPolyDataD>::New();
        clean->PointMergingOn();
        // A textured scan duplicates the points along its texture seams; merged
        // by position alone, each corner would take another's texture coordinate.
        clean->KeepTextureSeamsOn();
        Cleaning = clean;
    }
    Cleaning->SetInputData(Mesh);
    Cleaning->Update();
    Advance(Cleaned);

    if (!Chain)
        Chain = vtkSmartPointer<vtkPolyDataFilterSet>::New();
    Chain->SetInputConnection(Cleaning->GetOutputPort());
    Chain->Update();
    auto normals = vtkSmartPointer<vtkPolyDataNormalsD>::New();
    if (face)
        normals->SplittingOff();
    normals->SetInputConnection(Chain->GetOutputPort());
    normals->Update();
    Normals = normals;
}
