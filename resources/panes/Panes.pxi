// The floating panes' widget trees, found by id: a pane's layout has the pane's id. Every pane draws
// its skin (200000) behind its layout; a skin may carry the title bar (200002) with the title (200010)
// and the close button (200011, a button whose opacity lights while pressed). The three small panes
// hide their skin and let every touch through.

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
