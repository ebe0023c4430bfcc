// The floating panes' widget trees, found by id: a pane's layout has the pane's id. Every pane draws
// its skin (200000) behind its layout; a skin may carry the title bar (200002) with the title (200010)
// and the close button (200011, a button whose opacity lights while pressed). The three small panes
// hide their skin and let every touch through.

// The style pictures found by id: a pane's skin (stretched by its nine slices) and the push buttons'
// backgrounds (stretched along their length, ends kept). Each is our drawing under icons/ as the build
// rasterised it; the id's chunk holds it at scale 1, and the chunk named like it with "@2x" (id 0, found
// by name) at scale 2, which screens of scale 2 take.
image StylePaneSkin "PaneSkinStyle" { icon "PaneSkinStyle" 1 }
image 0 "PaneSkinStyle@2x" { icon "PaneSkinStyle" 2 }
image StylePaneSkinPopover "PanePopoverStyle" { icon "PanePopoverStyle" 1 }
image 0 "PanePopoverStyle@2x" { icon "PanePopoverStyle" 2 }
// The add-preset dialog's background: the skin's drawing, found by its own id.
image StyleAddPresetBackground "AddPresetBackground" { icon "PaneSkinStyle" 1 }
image 0 "AddPresetBackground@2x" { icon "PaneSkinStyle" 2 }
image StylePushButton24 "PushButton24" { icon "PushButton24" 1 }
image 0 "PushButton24@2x" { icon "PushButton24" 2 }
image StylePushButton30 "PushButton30" { icon "PushButton30" 1 }
image 0 "PushButton30@2x" { icon "PushButton30" 2 }
image StylePushButtonTall30 "PushButtonTall30" { icon "PushButtonTall30" 1 }
image 0 "PushButtonTall30@2x" { icon "PushButtonTall30" 2 }
image StylePushButton40 "PushButton40" { icon "PushButton40" 1 }
image 0 "PushButton40@2x" { icon "PushButton40" 2 }
image StylePushButton40Alternate "PushButton40Alternate" { icon "PushButton40Alternate" 1 }
image 0 "PushButton40Alternate@2x" { icon "PushButton40Alternate" 2 }
image StylePushButton50 "PushButton50" { icon "PushButton50" 1 }
image 0 "PushButton50@2x" { icon "PushButton50" 2 }
image StylePushButton60 "PushButton60" { icon "PushButton60" 1 }
image 0 "PushButton60@2x" { icon "PushButton60" 2 }

widget 'imwg' 200000 "PaneSkin" {
    frame 0 0 200 120
    visible 1
    colour 0xF0F4F4F6
}
widget 'wdgt' 200002 "PaneTitleBar" {
    frame 0 0 200 30
    visible 1
    children {
        widget 'txwg' 200010 "PaneTitle" {
            frame 10 6 150 20
            visible 0
            font "DejaVu Sans"
            pixelsize 14
        }
        widget 'rrwg' 200011 "PaneClose" {
            frame 172 5 20 20
            visible 1
            opacity 200
            hittest 1
            value 'lbdn' 1
            colour 0xFF8A8A90
            radius 10
        }
    }
}

// The brush size while it changes: its per cent (150410) over the brush preview (150420).
widget 'wdgt' 150400 "BrushSizePane" {
    frame 0 0 120 120
    visible 1
    children {
        widget 'rrwg' 150401 "BrushSizeBack" {
            frame 0 0 120 120
            visible 1
            colour 0xC0202024
            radius 14
        }
        widget 'wdgt' 150420 "BrushSizePreview" {
            frame 10 10 100 70
            visible 1
        }
        widget 'txwg' 150410 "BrushSizeText" {
            frame 10 86 100 24
            visible 1
            colour 0xFFFFFFFF
            font "DejaVu Sans"
            pixelsize 18
            justify "centre"
            autosize 0
            text "100%"
        }
    }
}

// The colour sampled under a finger: a ring around the swatch (150503).
widget 'wdgt' 150500 "SampleMagnifier" {
    frame 0 0 100 100
    visible 1
    children {
        widget 'rrwg' 150501 "SampleRing" {
            frame 0 0 100 100
            visible 1
            colour 0xFFFFFFFF
            radius 50
            borderwidth 3
            bordercolour 0xFF303034
        }
        widget 'rrwg' 150503 "SampleSwatch" {
            frame 10 10 80 80
            visible 1
            colour 0xFF000000
            radius 40
        }
    }
}

// The zoom while the view zooms: its per cent (150702).
widget 'wdgt' 150700 "ZoomIndicator" {
    frame 0 0 120 44
    visible 1
    children {
        widget 'rrwg' 150701 "ZoomBack" {
            frame 0 0 120 44
            visible 1
            colour 0xC0202024
            radius 12
        }
        widget 'txwg' 150702 "ZoomText" {
            frame 8 10 104 24
            visible 1
            colour 0xFFFFFFFF
            font "DejaVu Sans"
            pixelsize 18
            justify "centre"
            autosize 0
            text "100%"
        }
    }
}

// The floating colour picker: a hue ring over 0.8 of a circle (122210, its picture drawn by the code's
// colours), the lightness/saturation diamond inside it (122212, drawn by code) and, in the ring's gap at
// the bottom, the start colour (122230) and the picked colour (122231). Laid out at scale 1.
widget 'wdgt' 122200 "FloatingColourPicker" {
    frame 0 0 260 260
    visible 1
    value 'lbdn' 1
    children {
        widget 'imwg' 122210 "FloatingPickerRing" {
            frame 10 10 240 240
            visible 1
            value 'lbdn' 1
            colour 0xFF808080
        }
        widget 'imwg' 122212 "FloatingPickerDiamond" {
            frame 65 65 130 130
            visible 1
            value 'lbdn' 1
            colour 0xFF808080
        }
        widget 'rrwg' 122230 "FloatingPickerStart" {
            frame 103 222 26 26
            visible 1
            value 'lbdn' 1
            colour 0xFF000000
            radius 13
            borderwidth 2
            bordercolour 0xFFFFFFFF
        }
        widget 'rrwg' 122231 "FloatingPickerNew" {
            frame 131 222 26 26
            visible 1
            value 'lbdn' 1
            colour 0xFF000000
            radius 13
            borderwidth 2
            bordercolour 0xFFFFFFFF
        }
    }
}

// The pod colour picker: quarter rings about the bottom-right corner, the colour ring (122325, at the
// origin of the markers' parent), the colour area (122320) and the metallic control (122315), with the
// auto-trace cover (122327), the curved auto-trace label (122322) and the two markers (122330 on the
// area, 122331 on the ring). Their shapes are the pictures the code puts in; laid out at scale 1.
widget 'wdgt' 122300 "PodColourPicker" {
    frame 0 0 250 250
    visible 1
    value 'lbdn' 1
    children {
        widget 'imwg' 122325 "PodPickerRing" {
            frame 0 0 250 250
            visible 1
            value 'lbdn' 1
            colour 0xFF808080
        }
        widget 'imwg' 122320 "PodPickerArea" {
            frame 44 44 206 206
            visible 1
            value 'lbdn' 1
            colour 0xFF808080
        }
        widget 'imwg' 122315 "PodPickerMetallic" {
            frame 164 164 86 86
            visible 1
            value 'lbdn' 1
            colour 0xFFC8C8CC
        }
        widget 'rrwg' 122327 "PodPickerTraceCover" {
            frame 0 0 250 250
            visible 0
            colour 0xC0E6E6E6
            radius 250
            roundtopleft 1
            roundtopright 0
            roundbottomleft 0
            roundbottomright 0
        }
        widget 'wdgt' 122322 "PodPickerTraceLabel" {
            frame 44 44 206 206
            visible 0
            value 'lbdn' 1
        }
        widget 'rrwg' 122330 "PodPickerAreaMarker" {
            frame 0 0 16 16
            visible 1
            colour 0x00FFFFFF
            radius 8
            borderwidth 2
            bordercolour 0xFFFFFFFF
        }
        widget 'rrwg' 122331 "PodPickerRingMarker" {
            frame 0 0 16 16
            visible 1
            colour 0x00FFFFFF
            radius 8
            borderwidth 2
            bordercolour 0xFFFFFFFF
        }
    }
}

// The diamond picker's cover while automatic trace colour is on (a child of its tone diamond).
widget 'txwg' 122250 "DiamondTraceCover" {
    frame 8 45 115 40
    visible 0
    colour 0xFF303034
    font "DejaVu Sans"
    pixelsize 12
    justify "centre"
    wrap 1
    autosize 0
    textid TextAutoTraceCover 0
}

include "AddPresetDialog.pxi"
