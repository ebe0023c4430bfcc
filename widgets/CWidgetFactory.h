#pragma once

#include <foundation/vCMemory.h>

#include <cstdint>

class CWidget;
class vCResIndex;
class vCStream;
class vCString;

// The widget factory: maps a widget class's resource type code to the function that creates a widget
// of that class from its resource chunk by name. The classes of this library are known from the start
// ('wdgt' CWidget, 'bkdp' CBackdrop, 'cowg' CCoWidget, 'fmwg' CFrameWidget, 'imwg' CImWidget,
// 'mkwg' CMaskWidget, 'rrwg' CRoRectWidget, 'shwg' CShadWidget, 'txwg' CTxWidget, 'tewg' CTxEdWidget);
// a class of a higher layer that can be named in a 'hier' list adds itself with RegisterWidgetClass.
// Threads: main thread only; the registry is a process-wide table without a lock.
// Ownership: the registry holds function pointers and static message texts only; the widgets it creates
// belong to their parent once added, else to the caller.

// Creates a widget of the class from the resource chunk of that class's type code and that name (no
// resource index); null on failure.
using WidgetCreateByNameProc = CWidget* (*)(const vCString& name, vCStream* stream);

// Adds or replaces the factory's entry for a type code. failMessage (a static text) is logged with 24
// when the create function returns null. 0, 6 for a null function or message, 5 when the table is full.
[[nodiscard]] int32_t RegisterWidgetClass(uint32_t type, WidgetCreateByNameProc create, const char16_t* failMessage);
// Removes the entry of a type code (not 'wdgt'); for tests and unloading. 0, or 2 when it is absent.
[[nodiscard]] int32_t UnregisterWidgetClass(uint32_t type);

// The create pair every widget class has: allocate a widget of class Widget, load it from its own
// resource chunk by id or by name (Widget::LoadFromRes / LoadFromResByName, which read through the
// class's ReadData) and return it; null, with the widget deleted, when the load fails.
template<class Widget> Widget* NewWidgetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    Widget* widget = PXNew<Widget>();
    if (widget && widget->LoadFromRes(id, stream, index)) {
        PXDelete(widget);
        return nullptr;
    }
    return widget;
}

template<class Widget> Widget* NewWidgetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    Widget* widget = PXNew<Widget>();
    if (widget && widget->LoadFromResByName(name, stream, index)) {
        PXDelete(widget);
        return nullptr;
    }
    return widget;
}

// Creates the widget named name from the chunk of type code type and adds it to parent (redraw 0) when
// one is given. A null stream means the application's resource file. Null on failure (logged): an empty
// name (6), an unknown type code or a create failure (24), or the parent's AddChild result; a widget
// that was made but could not be added is deleted.
CWidget* CreateWidgetByType(const vCString& name, uint32_t type, CWidget* parent, vCStream* stream);
// Scans the resource stream from its start for the first chunk called name and creates the widget it
// holds through CreateWidgetByType (not added to any parent). Null when no chunk has the name (not
// logged), for an empty name (6) and for a damaged chunk header ("Widget construct input error").
// The widget is read from the same stream that was scanned (null: the application's resource file).
CWidget* CreateWidgetByName(const vCString& name, vCStream* stream);
