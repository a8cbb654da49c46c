#pragma once
// Every view has its own OpenGL context, and VTK keeps a mapper's buffers and
// a texture's image per context. So a view shows a session prop through a copy
// of its own: its own mapper over the same pipeline output and its own
// texture over the same image, sharing the property. The copy follows every
// later change of the session prop (visibility, mapper, texture, placement).
#include <vtkProp.h>
#include <vtkSmartPointer.h>

class vtkCallbackCommand;
class vtkObject;

class ViewPropCopy {
public:
    // sessionProp: a vtkActor (vtkLODActor) or a vtkActor2D.
    explicit ViewPropCopy(vtkProp* sessionProp);
    ~ViewPropCopy();
    ViewPropCopy(const ViewPropCopy&) = delete;
    ViewPropCopy& operator=(const ViewPropCopy&) = delete;

    vtkProp* SessionProp() const { return Source; }
    vtkProp* Copy() const { return Target; }

    // Brings the copy in step with the session prop.
    void Sync();

private:
    static void OnModified(vtkObject* caller, unsigned long eventId, void* clientData, void* callData);
    void SyncActor();
    void SyncActor2D();

    vtkSmartPointer<vtkProp> Source;
    vtkSmartPointer<vtkProp> Target;
    vtkSmartPointer<vtkCallbackCommand> Observer;
    unsigned long ObserverTag = 0;
    unsigned long PositionObserverTag = 0; // 2D props: their position coordinate
    // What the copy's mapper and texture were made from.
    vtkObject* CopiedMapper = nullptr;
    unsigned long CopiedMapperTime = 0;
    vtkObject* CopiedTexture = nullptr;
};
