#pragma once
// The data half of loading one model slot (reading the PLY and its texture,
// the colour marks, the copy, cleaning, the filter chain and normals), run
// off the GUI thread so that the models of a series load side by side. The
// GUI thread follows its stages to report progress in order and then builds
// the mapper and actor from the results.
#include <condition_variable>
#include <mutex>
#include <string>

#include <vtkSmartPointer.h>

#include "SeriesFiles.h"

class vtkImageData;
class vtkPolyData;
class vtkPolyDataAlgorithm;
class vtkPolyDataFilterSet;

class SlotLoadWork {
public:
    enum Stage : int { Waiting = 0, Read = 1, Copied = 2, Cleaned = 3, Done = 4 };

    SlotLoadWork(int slot, SlotFiles files, vtkSmartPointer<vtkPolyDataFilterSet> chain);
    SlotLoadWork(const SlotLoadWork&) = delete;
    SlotLoadWork& operator=(const SlotLoadWork&) = delete;

    // Runs every stage; never throws (an error is kept in Error).
    void Run();
    // Blocks until the work has reached the stage (or ended).
    void WaitFor(Stage stage);

    const int Slot;
    const SlotFiles Files;
    int Result = 1; // a LoadPlyWithTexture result
    vtkSmartPointer<vtkPolyData> Mesh;
    vtkSmartPointer<vtkPolyData> Copy;
    vtkSmartPointer<vtkImageData> Image;
    vtkSmartPointer<vtkPolyDataAlgorithm> Cleaning;
    vtkSmartPointer<vtkPolyDataFilterSet> Chain;
    vtkSmartPointer<vtkPolyDataAlgorithm> Normals;
    std::string Error;

private:
    void Advance(Stage stage);
    void Steps();

    std::mutex Mutex;
    std::condition_variable Changed;
    Stage Reached = Waiting;
};
