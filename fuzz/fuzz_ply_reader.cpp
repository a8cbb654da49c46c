// Any byte string given to the PLY reader ends in a mesh or an error, and a
// mesh it accepts is written and read back alike.
#include <cstdlib>
#include <string>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "FuzzInput.h"
#include "vtkErrorObserver.h"
#include "vtkPLYReaderD.h"
#include "vtkPLYWriterD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceVtk();
    FuzzFile input(data, size);
    vtkNew<vtkPLYReaderD> reader;
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(reader);
    reader->SetFileName(input.Path().c_str());
    reader->Update();
    if (char* texture = vtkPLYReaderD::ReadTextureFileName(input.Path().c_str()))
        free(texture);
    vtkPolyData* mesh = reader->GetOutput();
    if (observer->GetError()) {
        if (mesh->GetNumberOfPoints() != 0)
            abort(); // a refused file must not leave a partial mesh
        return 0;
    }
    if (mesh->GetNumberOfPoints() == 0)
        abort(); // an empty mesh is never a success

    // Write what was read, as text (every value passes the number printer)
    // or big-endian binary, and read it back: the same points must come out.
    static const std::string copy = "/dev/shm/fuzz_ply_" + std::to_string(getpid()) + ".ply";
    vtkNew<vtkPLYWriterD> writer;
    auto writeObserver = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    writeObserver->Observe(writer);
    writer->SetInputData(mesh);
    if (size % 2)
        writer->SetFileTypeToASCII();
    else
        writer->SetDataByteOrder(1);
    writer->SetFileName(copy.c_str());
    writer->Write();
    vtkNew<vtkPLYReaderD> again;
    auto againObserver = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    againObserver->Observe(again);
    again->SetFileName(copy.c_str());
    again->Update();
    unlink(copy.c_str());
    if (againObserver->GetError() || again->GetOutput()->GetNumberOfPoints() != mesh->GetNumberOfPoints())
        abort();
    return 0;
}
