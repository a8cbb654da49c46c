/*
 * Builds a per-view copy of a session prop and keeps it in step. The constructor picks the copy's
 * class from the prop's, runs Sync once and then observes the prop's ModifiedEvent, and for 2D
 * props its position coordinate's too; each event calls Sync through OnModified. Sync makes new
 * mappers and textures that read the same input as the session's, shares the property objects and
 * copies placement and flags. The Copied fields record what each mapper and texture was made from,
 * so an unchanged one is not rebuilt. The destructor removes the observers it added, since the
 * callback holds a raw pointer to this object.
 */
#include "ViewPropCopy.h"

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkLODActor.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkTexture.h>

#include "common/vtkLODActorD.h"

namespace {
// The same input as the given algorithm: its connection when it has one,
// else its data object.
void ConnectLike(vtkAlgorithm* target, vtkAlgorithm* source)
{
    // Only the first input on port 0 is carried over; a connection is preferred so the copy keeps
    // following the upstream pipeline.
    if (source->GetNumberOfInputConnections(0) > 0)
        target->SetInputConnection(source->GetInputConnection(0, 0));
    else
        target->SetInputDataObject(source->GetInputDataObject(0, 0));
}

// The input and the scalar colouring, which 3D and 2D mappers share.
template <class Mapper>
void CopyColouring(Mapper* target, Mapper* source)
{
    ConnectLike(target, source);
    target->SetScalarVisibility(source->GetScalarVisibility());
    target->SetLookupTable(source->GetLookupTable());
    target->SetScalarRange(source->GetScalarRange());
    target->SetUseLookupTableScalarRange(source->GetUseLookupTableScalarRange());
    target->SetScalarMode(source->GetScalarMode());
    target->SetColorMode(source->GetColorMode());
}

vtkSmartPointer<vtkPolyDataMapper> CopyMapper(vtkMapper* source)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // Whatever vtkMapper subclass the session uses, the copy is always a vtkPolyDataMapper fed
    // from the same input.
    CopyColouring<vtkMapper>(mapper, source);
    mapper->SetInterpolateScalarsBeforeMapping(source->GetInterpolateScalarsBeforeMapping());
    mapper->SetArrayName(source->GetArrayName());
    mapper->SetArrayAccessMode(source->GetArrayAccessMode());
    return mapper;
}

vtkSmartPointer<vtkPolyDataMapper2D> CopyMapper2D(vtkMapper2D* base)
{
    auto* source = vtkPolyDataMapper2D::SafeDownCast(base);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    // A 2D mapper of another class yields a bare mapper with no input, so the copy draws nothing.
    if (!source)
        return mapper;
    CopyColouring<vtkPolyDataMapper2D>(mapper, source);
    // The transform coordinate object itself is shared, not copied.
    mapper->SetTransformCoordinate(source->GetTransformCoordinate());
    mapper->SetTransformCoordinateUseDouble(source->GetTransformCoordinateUseDouble());
    return mapper;
}

vtkSmartPointer<vtkTexture> CopyTexture(vtkTexture* source)
{
    auto texture = vtkSmartPointer<vtkTexture>::New();
    // The new texture reads the session texture's input, so both draw one image.
    ConnectLike(texture, source);
    texture->SetInterpolate(source->GetInterpolate());
    texture->SetRepeat(source->GetRepeat());
    texture->SetEdgeClamp(source->GetEdgeClamp());
    texture->SetMipmap(source->GetMipmap());
    texture->SetMaximumAnisotropicFiltering(source->GetMaximumAnisotropicFiltering());
    texture->SetColorMode(source->GetColorMode());
    texture->SetLookupTable(source->GetLookupTable());
    texture->SetBlendingMode(source->GetBlendingMode());
    texture->SetPremultipliedAlpha(source->GetPremultipliedAlpha());
    texture->SetUseSRGBColorSpace(source->GetUseSRGBColorSpace());
    return texture;
}
} // namespace

ViewPropCopy::ViewPropCopy(vtkProp* sessionProp) : Source(sessionProp)
{
    // vtkLODActor is tested first because it is also a vtkActor; any other kind of prop leaves
    // Target null and Sync then does nothing.
    if (auto* lod = vtkLODActor::SafeDownCast(sessionProp)) {
        auto copy = vtkSmartPointer<vtkLODActorD>::New();
        copy->SetNumberOfCloudPoints(lod->GetNumberOfCloudPoints());
        Target = copy;
    } else if (vtkActor::SafeDownCast(sessionProp)) {
        Target = vtkSmartPointer<vtkActor>::New();
    } else if (vtkActor2D::SafeDownCast(sessionProp)) {
        Target = vtkSmartPointer<vtkActor2D>::New();
    }
    Sync();
    Observer = vtkSmartPointer<vtkCallbackCommand>::New();
    Observer->SetCallback(&ViewPropCopy::OnModified);
    Observer->SetClientData(this);
    // The one callback serves both observers; the tags are kept for the destructor.
    ObserverTag = Source->AddObserver(vtkCommand::ModifiedEvent, Observer);
    // Moving a 2D prop changes its position coordinate, not the prop.
    if (auto* actor2D = vtkActor2D::SafeDownCast(Source))
        PositionObserverTag = actor2D->GetPositionCoordinate()->AddObserver(vtkCommand::ModifiedEvent, Observer);
}

ViewPropCopy::~ViewPropCopy()
{
    Source->RemoveObserver(ObserverTag);
    if (auto* actor2D = vtkActor2D::SafeDownCast(Source))
        actor2D->GetPositionCoordinate()->RemoveObserver(PositionObserverTag);
}

void ViewPropCopy::OnModified(vtkObject*, unsigned long, void* clientData, void*)
{
    // clientData is the ViewPropCopy set in the constructor.
    static_cast<ViewPropCopy*>(clientData)->Sync();
}

void ViewPropCopy::Sync()
{
    if (!Target)
        return;
    // Target exists only for a vtkActor or vtkActor2D source, so a source that is not a vtkActor
    // here is a vtkActor2D.
    if (vtkActor::SafeDownCast(Source))
        SyncActor();
    else
        SyncActor2D();
}

void ViewPropCopy::SyncActor()
{
    auto* source = vtkActor::SafeDownCast(Source);
    auto* target = vtkActor::SafeDownCast(Target);
    vtkMapper* mapper = source->GetMapper();
    // A new mapper is made when the session swaps mappers or changes the current one, seen as a
    // new modification time; other changes of the actor reuse the copied mapper.
    if (mapper != CopiedMapper || (mapper && mapper->GetMTime() != CopiedMapperTime)) {
        target->SetMapper(mapper ? CopyMapper(mapper).Get() : nullptr);
        CopiedMapper = mapper;
        CopiedMapperTime = mapper ? mapper->GetMTime() : 0;
    }
    vtkTexture* texture = source->GetTexture();
    // Textures are compared by pointer alone, so only a swap makes a new texture.
    if (texture != CopiedTexture) {
        target->SetTexture(texture ? CopyTexture(texture).Get() : nullptr);
        CopiedTexture = texture;
    }
    // The property is shared by pointer, so colour and opacity changes reach every view without a
    // sync.
    if (target->GetProperty() != source->GetProperty())
        target->SetProperty(source->GetProperty());
    if (source->GetBackfaceProperty() != target->GetBackfaceProperty())
        target->SetBackfaceProperty(source->GetBackfaceProperty());
    // Placement, visibility and picking; never the mapper or the property.
    target->vtkProp3D::ShallowCopy(source);
    if (auto* lod = vtkLODActor::SafeDownCast(source))
        vtkLODActor::SafeDownCast(target)->SetNumberOfCloudPoints(lod->GetNumberOfCloudPoints());
    // Marks the copy changed so the views that hold it render again.
    target->Modified();
}

void ViewPropCopy::SyncActor2D()
{
    auto* source = vtkActor2D::SafeDownCast(Source);
    auto* target = vtkActor2D::SafeDownCast(Target);
    vtkMapper2D* mapper = source->GetMapper();
    if (mapper != CopiedMapper || (mapper && mapper->GetMTime() != CopiedMapperTime)) {
        target->SetMapper(mapper ? CopyMapper2D(mapper).Get() : nullptr);
        CopiedMapper = mapper;
        CopiedMapperTime = mapper ? mapper->GetMTime() : 0;
    }
    if (target->GetProperty() != source->GetProperty())
        target->SetProperty(source->GetProperty());
    target->SetLayerNumber(source->GetLayerNumber());
    // The copy's coordinates are objects of its own, so their systems and values are copied on
    // every sync; a move arrives through the position-coordinate observer.
    target->GetPositionCoordinate()->SetCoordinateSystem(source->GetPositionCoordinate()->GetCoordinateSystem());
    target->GetPositionCoordinate()->SetValue(source->GetPositionCoordinate()->GetValue());
    target->GetPosition2Coordinate()->SetCoordinateSystem(source->GetPosition2Coordinate()->GetCoordinateSystem());
    target->GetPosition2Coordinate()->SetValue(source->GetPosition2Coordinate()->GetValue());
    target->SetVisibility(source->GetVisibility());
    target->SetPickable(source->GetPickable());
    target->SetDragable(source->GetDragable());
}
