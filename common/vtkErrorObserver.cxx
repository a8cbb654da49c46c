/*
 * Execute keeps only the latest message of each kind, turning a null message into an empty string,
 * and sets the matching flag. Clear resets both flags and texts, and Observe registers this
 * command for both events.
 */
#include "vtkErrorObserver.h"

#include <vtkObject.h>

void vtkErrorObserver::Execute(vtkObject*, unsigned long eventId, void* callData)
{
    const char* text = static_cast<const char*>(callData);
    if (eventId == vtkCommand::ErrorEvent) {
        error_ = true;
        errorMessage_ = text ? text : "";
    } else if (eventId == vtkCommand::WarningEvent) {
        warning_ = true;
        warningMessage_ = text ? text : "";
    }
}

void vtkErrorObserver::Clear()
{
    error_ = warning_ = false;
    errorMessage_.clear();
    warningMessage_.clear();
}

void vtkErrorObserver::Observe(vtkObject* obj)
{
    obj->AddObserver(vtkCommand::ErrorEvent, this);
    obj->AddObserver(vtkCommand::WarningEvent, this);
}
