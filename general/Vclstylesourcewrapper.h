#pragma once
// Accessors of the style engine's model (StyleEngine.h) with the operations
// the style rescaling needs: the style source and its bitmaps, the tree of
// style objects with their geometry and margins, and their bitmap links.
// Only TVCLSeStyleSource owns what it wraps; every other wrapper refers to
// data of that style source and must not outlive it. Errors of the engine
// (a stream that is no style, an index out of range) pass through as
// class-library exceptions.
#include <QImage>

#include <memory>
#include <string>

#include "StyleEngine.h"

class QIODevice;

namespace zelutil {

// A link: the name of a style bitmap and a rectangle in it. Copies refer to
// the same link.
class TVCLSeBitmapLink {
public:
    explicit TVCLSeBitmapLink(vcl::TSeBitmapLink* link) : link_(link) {}
    std::string Name() const { return link_->Name; }
    int Left() const { return link_->Left; }
    int Top() const { return link_->Top; }
    int Right() const { return link_->Right; }
    int Bottom() const { return link_->Bottom; }
    void SetLeft(int v) { link_->Left = v; }
    void SetTop(int v) { link_->Top = v; }
    void SetRight(int v) { link_->Right = v; }
    void SetBottom(int v) { link_->Bottom = v; }

private:
    vcl::TSeBitmapLink* link_;
};

class TVCLSeBitmap {
public:
    explicit TVCLSeBitmap(vcl::TSeBitmap* bitmap) : bitmap_(bitmap) {}
    std::string Name() const { return bitmap_->Name; }
    // The bitmap itself; assigning to it replaces the style's bitmap.
    QImage& Bitmap() const { return bitmap_->Bitmap; }

private:
    vcl::TSeBitmap* bitmap_;
};

class TVCLSeBitmapList {
public:
    explicit TVCLSeBitmapList(vcl::TSeStyleSource* source) : source_(source) {}
    int Count() const { return static_cast<int>(source_->Bitmaps.size()); }
    // Throws vcl::EListError "List index out of bounds (i)".
    TVCLSeBitmap Item(int i) const;

private:
    vcl::TSeStyleSource* source_;
};

class TVCLSeStyleObject {
public:
    explicit TVCLSeStyleObject(vcl::TSeStyleObject* object) : object_(object) {}
    virtual ~TVCLSeStyleObject();
    TVCLSeStyleObject(const TVCLSeStyleObject&) = delete;
    TVCLSeStyleObject& operator=(const TVCLSeStyleObject&) = delete;

    int Count() const { return static_cast<int>(object_->Objects.size()); }
    // Child i wrapped by its class name; throws vcl::EListError out of range.
    std::unique_ptr<TVCLSeStyleObject> Objects(int i) const;
    int Kind() const { return object_->Kind; }

    // Setting a position or size sets the previous value too.
    int Left() const { return object_->FLeft; }
    void SetLeft(int v) { object_->FLeft = v; object_->FOldLeft = v; }
    int Top() const { return object_->FTop; }
    void SetTop(int v) { object_->FTop = v; object_->FOldTop = v; }
    int Width() const { return object_->FWidth; }
    void SetWidth(int v) { object_->FWidth = v; object_->FOldWidth = v; }
    int Height() const { return object_->FHeight; }
    void SetHeight(int v) { object_->FHeight = v; object_->FOldHeight = v; }

    int MarginLeft() const { return object_->MarginLeft; }
    void SetMarginLeft(int v) { object_->MarginLeft = v; }
    int MarginRight() const { return object_->MarginRight; }
    void SetMarginRight(int v) { object_->MarginRight = v; }
    int MarginTop() const { return object_->MarginTop; }
    void SetMarginTop(int v) { object_->MarginTop = v; }
    int MarginBottom() const { return object_->MarginBottom; }
    void SetMarginBottom(int v) { object_->MarginBottom = v; }
    int TextMarginLeft() const { return object_->TextMarginLeft; }
    void SetTextMarginLeft(int v) { object_->TextMarginLeft = v; }
    int TextMarginRight() const { return object_->TextMarginRight; }
    void SetTextMarginRight(int v) { object_->TextMarginRight = v; }
    int TextMarginTop() const { return object_->TextMarginTop; }
    void SetTextMarginTop(int v) { object_->TextMarginTop = v; }
    int CornerRadius() const { return object_->CornerRadius; }
    void SetCornerRadius(int v) { object_->CornerRadius = v; }

protected:
    vcl::TSeStyleObject* object_;
};

class TVCLSeBitmapObject : public TVCLSeStyleObject {
public:
    using TVCLSeStyleObject::TVCLSeStyleObject;
    TVCLSeBitmapLink Bitmap() const { return TVCLSeBitmapLink(&object_->Bitmap); }
};

class TVCLSeActiveBitmap : public TVCLSeBitmapObject {
public:
    using TVCLSeBitmapObject::TVCLSeBitmapObject;
    TVCLSeBitmapLink ActiveBitmap() const { return TVCLSeBitmapLink(&object_->ActiveBitmap); }
};

class TVCLSeSystemButton : public TVCLSeActiveBitmap {
public:
    using TVCLSeActiveBitmap::TVCLSeActiveBitmap;
    TVCLSeBitmapLink BitmapHot() const { return TVCLSeBitmapLink(&object_->BitmapHot); }
    TVCLSeBitmapLink BitmapPressed() const { return TVCLSeBitmapLink(&object_->BitmapPressed); }
};

class TVCLSeButtonObject : public TVCLSeBitmapObject {
public:
    using TVCLSeBitmapObject::TVCLSeBitmapObject;
    TVCLSeBitmapLink BitmapHot() const { return TVCLSeBitmapLink(&object_->BitmapHot); }
    TVCLSeBitmapLink BitmapFocused() const { return TVCLSeBitmapLink(&object_->BitmapFocused); }
    TVCLSeBitmapLink BitmapPressed() const { return TVCLSeBitmapLink(&object_->BitmapPressed); }
    TVCLSeBitmapLink BitmapDisabled() const { return TVCLSeBitmapLink(&object_->BitmapDisabled); }
};

class TVCLSeRollPanelObject : public TVCLSeStyleObject {
public:
    using TVCLSeStyleObject::TVCLSeStyleObject;
    int RollValue() const { return object_->RollValue; }
    void SetRollValue(int v) { object_->RollValue = v; }
};

// The wrapper for an engine object, chosen by its exact class name
// ("TSeBitmapObject", "TSeActiveBitmap", "TSeSystemButton",
// "TSeButtonObject", "TSeRollPanelObject"); any other name gets the plain
// TVCLSeStyleObject.
std::unique_ptr<TVCLSeStyleObject> WrapStyleObject(vcl::TSeStyleObject* object);

// Owns an engine style source, empty until loaded.
class TVCLSeStyleSource {
public:
    TVCLSeStyleSource();
    ~TVCLSeStyleSource();
    TVCLSeStyleSource(const TVCLSeStyleSource&) = delete;
    TVCLSeStyleSource& operator=(const TVCLSeStyleSource&) = delete;

    void LoadFromStream(QIODevice& stream) { source_->LoadFromStream(stream); }
    void SaveToStream(QIODevice& stream) const { source_->SaveToStream(stream); }
    void SetName(const std::string& name) { source_->Name = name; }
    TVCLSeBitmapList Bitmaps() const { return TVCLSeBitmapList(source_.get()); }
    int Count() const { return static_cast<int>(source_->Objects.size()); }
    // Top-level object i wrapped by its class name; vcl::EListError out of range.
    std::unique_ptr<TVCLSeStyleObject> Objects(int i) const;

    // The engine's style source (tests and the loader look inside).
    vcl::TSeStyleSource& Source() const { return *source_; }

private:
    std::unique_ptr<vcl::TSeStyleSource> source_;
};

} // namespace zelutil
