/*
 * Bounds-checks indexes into the engine's object and bitmap lists and wraps each style object in
 * the accessor class its ClassName selects. Child objects and top-level objects both go through
 * Child, so they are checked and wrapped alike; each call returns a new wrapper owned by the
 * caller, pointing at an object that stays owned by the style source.
 */
#include "Vclstylesourcewrapper.h"

namespace zelutil {

namespace {

[[noreturn]] void OutOfBounds(int i)
{
    throw vcl::EListError("List index out of bounds (" + std::to_string(i) + ")");
}

std::unique_ptr<TVCLSeStyleObject> Child(const std::vector<std::unique_ptr<vcl::TSeStyleObject>>& objects, int i)
{
    // The index is compared as an int before conversion, so a negative index throws rather than
    // becoming a huge size_t.
    if (i < 0 || i >= static_cast<int>(objects.size()))
        OutOfBounds(i);
    return WrapStyleObject(objects[static_cast<size_t>(i)].get());
}

} // namespace

TVCLSeBitmap TVCLSeBitmapList::Item(int i) const
{
    if (i < 0 || i >= Count())
        OutOfBounds(i);
    return TVCLSeBitmap(source_->Bitmaps[static_cast<size_t>(i)].get());
}

TVCLSeStyleObject::~TVCLSeStyleObject() = default;

std::unique_ptr<TVCLSeStyleObject> TVCLSeStyleObject::Objects(int i) const
{
    return Child(object_->Objects, i);
}

std::unique_ptr<TVCLSeStyleObject> WrapStyleObject(vcl::TSeStyleObject* object)
{
    // By name, not by kinship: a class derived under another name is plain.
    const std::string& name = object->ClassName;
    if (name == "TSeBitmapObject")
        return std::make_unique<TVCLSeBitmapObject>(object);
    if (name == "TSeActiveBitmap")
        return std::make_unique<TVCLSeActiveBitmap>(object);
    if (name == "TSeSystemButton")
        return std::make_unique<TVCLSeSystemButton>(object);
    if (name == "TSeButtonObject")
        return std::make_unique<TVCLSeButtonObject>(object);
    if (name == "TSeRollPanelObject")
        return std::make_unique<TVCLSeRollPanelObject>(object);
    // Any other name, an empty one included, gets only geometry, margins and children.
    return std::make_unique<TVCLSeStyleObject>(object);
}

// The source exists from construction on, so Source() and the forwarding methods never meet a null
// pointer.
TVCLSeStyleSource::TVCLSeStyleSource() : source_(std::make_unique<vcl::TSeStyleSource>()) {}

TVCLSeStyleSource::~TVCLSeStyleSource() = default;

std::unique_ptr<TVCLSeStyleObject> TVCLSeStyleSource::Objects(int i) const
{
    return Child(source_->Objects, i);
}

} // namespace zelutil
