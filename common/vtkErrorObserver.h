#pragma once
// Records the error and warning events of the VTK objects it observes, so that
// callers can turn them into result codes instead of VTK's output window.
#include <string>

#include <vtkCommand.h>

class vtkErrorObserver : public vtkCommand {
public:
    static vtkErrorObserver* New() { return new vtkErrorObserver; }

    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    bool GetError() const { return error_; }
    bool GetWarning() const { return warning_; }
    const std::string& GetErrorMessage() const { return errorMessage_; }
    const std::string& GetWarningMessage() const { return warningMessage_; }
    void Clear();

    // Observes both events of obj with this observer.
    void Observe(vtkObject* obj);

private:
    vtkErrorObserver() = default;
    bool error_ = false;
    bool warning_ = false;
    std::string errorMessage_;
    std::string warningMessage_;
};
