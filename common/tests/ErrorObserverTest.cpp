/*
 * Checks that vtkErrorObserver, once attached to a filter, records a warning apart from an error,
 * keeps the error's text, and forgets the error on Clear.
 */
#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include "vtkErrorObserver.h"

TEST(ErrorObserverTest, RecordsAlgorithmErrors)
{
    vtkNew<vtkTriangleFilter> filter;
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(filter);
    // InvokeEvent takes non-const call data, hence the cast; the string is the event's message.
    filter->InvokeEvent(vtkCommand::WarningEvent, const_cast<char*>("careful"));
    EXPECT_FALSE(observer->GetError());
    EXPECT_TRUE(observer->GetWarning());
    filter->InvokeEvent(vtkCommand::ErrorEvent, const_cast<char*>("broken"));
    EXPECT_TRUE(observer->GetError());
    EXPECT_EQ(observer->GetErrorMessage(), "broken");
    observer->Clear();
    EXPECT_FALSE(observer->GetError());
}
