#pragma once
// Counts the frames each view of a session renders (the start of every
// render of its VTK window, whatever asked for it).
#include <array>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include "Child3D1.h"
#include "PatData.h"

class ViewRenderCounts : public QObject {
public:
    ViewRenderCounts() = default;
    ViewRenderCounts(const ViewRenderCounts&) = delete;
    ViewRenderCounts& operator=(const ViewRenderCounts&) = delete;
    ~ViewRenderCounts() override { Forget(); }

    // Counts the views the session has now (again after a new layout: views
    // already watched keep their counts).
    void Watch(TPatData* session)
    {
        for (int type = 0; type < ChildViewTypeCount; ++type) {
            TChild3D1* view = session ? session->View(type) : nullptr;
            WatchView(type, view ? view->RenderWindow() : nullptr);
        }
    }
    // From now on also counts every view window made (a reload makes them
    // while its progress window runs the event loop), from its first frame:
    // its VTK view is polished before it is first shown.
    void WatchNewViews() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            for (QObject* o = watched->parent(); o; o = o->parent()) {
                if (auto* view = qobject_cast<TChild3D1*>(o)) {
                    if (view->vtkWindow1() == watched)
                        WatchView(view->ViewType(), view->RenderWindow());
                    break;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
    void Forget()
    {
        for (Watched& view : Views)
            Stop(view);
    }
    void Reset()
    {
        for (Watched& view : Views)
            view.Count = 0;
    }
    int operator[](int viewType) const { return Views[viewType].Count; }
    // "3D View 1, Upper Model Occlusal View 0, ..." for the messages of a test.
    std::string Text() const
    {
        std::string text;
        for (int type = 0; type < ChildViewTypeCount; ++type) {
            if (!Views[type].Window)
                continue;
            if (!text.empty())
                text += ", ";
            text += TChild3D1::CaptionOf(type).toStdString() + " " + std::to_string(Views[type].Count);
        }
        return text;
    }

private:
    void WatchView(int type, vtkRenderWindow* window)
    {
        if (Views[type].Window == window)
            return;
        Stop(Views[type]);
        Views[type].Count = 0;
        if (!window)
            return;
        Views[type].Window = window;
        auto command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(&Views[type].Count);
        command->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
        Views[type].Tag = window->AddObserver(vtkCommand::StartEvent, command);
    }

    struct Watched {
        vtkWeakPointer<vtkRenderWindow> Window;
        unsigned long Tag = 0;
        int Count = 0;
    };
    static void Stop(Watched& view)
    {
        if (view.Window)
            view.Window->RemoveObserver(view.Tag);
        view.Window = nullptr;
    }
    std::array<Watched, ChildViewTypeCount> Views;
};
