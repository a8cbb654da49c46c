#pragma once
// The program's VTK object factory: where VTK creates one of the classes below
// through the factory, it gets the program's replacement instead.
#include <vtkObjectFactory.h>

class vtkZELFactory : public vtkObjectFactory {
public:
    static vtkZELFactory* New();
    vtkTypeMacro(vtkZELFactory, vtkObjectFactory);

    const char* GetVTKSourceVersion() override;
    const char* GetDescription() override;

protected:
    vtkZELFactory();
    ~vtkZELFactory() override = default;

private:
    vtkZELFactory(const vtkZELFactory&) = delete;
    void operator=(const vtkZELFactory&) = delete;
};

// Start-up step, before any other VTK object is made: registers the factory
// (once per process) and makes the caching executive VTK's default executive.
void RegisterZELFactory();
