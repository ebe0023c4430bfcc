// The tool picker's layout (included in the painting screen's file): a column beside the tool pod as
// high as the screen, which lets touches outside its panel through to the canvas. The panel
// (controlContainer) sits at the bottom: a header with the tool's name, its size and the close button
// (tag 900), the two rows of tools with the drawers of presets between and under them, and the size
// strip (tag 120) over the panel's plate (tag 901). A pod drag released on 900 or 901 closes the picker.
// Row 1: the oil brush (100), knife (101), tube (103) and fill (107); row 2: the pencil (102), ink pen
// (104), pastel (105) and eraser (106). A row's slot k has its button centred at 73 k + 50 (one more
// from slot 2), and so have the presets (201 to 204) of the drawers.
widget 'tpkr' 114000 "PXiPhone_ToolPicker" {
    frame 88 0 310 768
    children {
        widget 'view' 114001 "ToolPickerPanel" {
            frame 0 380 310 344
            string 'outl' "controlContainer"
            children {
                widget 'view' 114002 "ToolPickerPlate" { frame 0 0 310 344; value 'bgcl' 0xF0EDEBE6; value 'vtag' 901 }
                widget 'view' 114003 "ToolPickerHeader" {
                    frame 0 0 310 36
                    value 'vtag' 900
                    children {
                        widget 'labl' 114004 "ToolPickerName" { frame 10 6 186 24; string 'outl' "toolType" }
                        widget 'labl' 114005 "ToolPickerSize" { frame 200 6 52 24; string 'outl' "toolSize" }
                        widget 'butn' 114006 "ToolPickerClose" {
                            frame 256 2 48 32
                            string 'titl' "Close"
                            string 'actn' "touchUpInside|closePicker"
                        }
                    }
                }
                widget 'view' 114007 "ToolPickerDrawer2" {
                    frame 0 184 310 72
                    string 'outl' "preset2"
                    children {
                        widget 'imgv' 114008 "ToolPickerDrawer2Arrow" { frame 42 0 16 10; string 'outl' "presetArrow2" }
                        widget 'butn' 114009 "ToolPickerDrawer2Preset0" {
                            frame 24 14 52 52
                            value 'vtag' 201
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114010 "ToolPickerDrawer2Preset1" {
                            frame 97 14 52 52
                            value 'vtag' 202
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114011 "ToolPickerDrawer2Preset2" {
                            frame 171 14 52 52
                            value 'vtag' 203
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114012 "ToolPickerDrawer2Preset3" {
                            frame 244 14 52 52
                            value 'vtag' 204
                            string 'actn' "touchUpInside|pickPreset"
                        }
                    }
                }
                widget 'view' 114013 "ToolPickerRow1" {
                    frame 0 40 310 72
                    string 'outl' "rank1"
                    children {
                        widget 'imgv' 114014 "ToolPickerRow1Highlight" { frame 11 0 78 72; string 'outl' "toolSelected1" }
                        widget 'butn' 114015 "ToolPickerRow1Tool0" {
                            frame 14 0 72 72
                            value 'vtag' 100
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114016 "ToolPickerRow1Tool1" {
                            frame 87 0 72 72
                            value 'vtag' 101
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114017 "ToolPickerRow1Tool2" {
                            frame 161 0 72 72
                            value 'vtag' 103
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114018 "ToolPickerRow1Tool3" {
                            frame 234 0 72 72
                            value 'vtag' 107
                            string 'actn' "touchUpInside|pickTool"
                        }
                    }
                }
                widget 'view' 114019 "ToolPickerDrawer1" {
                    frame 0 112 310 72
                    string 'outl' "preset1"
                    children {
                        widget 'imgv' 114020 "ToolPickerDrawer1Arrow" { frame 42 0 16 10; string 'outl' "presetArrow1" }
                        widget 'butn' 114021 "ToolPickerDrawer1Preset0" {
                            frame 24 14 52 52
                            value 'vtag' 201
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114022 "ToolPickerDrawer1Preset1" {
                            frame 97 14 52 52
                            value 'vtag' 202
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114023 "ToolPickerDrawer1Preset2" {
                            frame 171 14 52 52
                            value 'vtag' 203
                            string 'actn' "touchUpInside|pickPreset"
                        }
                        widget 'butn' 114024 "ToolPickerDrawer1Preset3" {
                            frame 244 14 52 52
                            value 'vtag' 204
                            string 'actn' "touchUpInside|pickPreset"
                        }
                    }
                }
                widget 'view' 114025 "ToolPickerRow2" {
                    frame 0 184 310 72
                    string 'outl' "rank2"
                    children {
                        widget 'imgv' 114026 "ToolPickerRow2Highlight" { frame 11 0 78 72; string 'outl' "toolSelected2" }
                        widget 'butn' 114027 "ToolPickerRow2Tool0" {
                            frame 14 0 72 72
                            value 'vtag' 102
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114028 "ToolPickerRow2Tool1" {
                            frame 87 0 72 72
                            value 'vtag' 104
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114029 "ToolPickerRow2Tool2" {
                            frame 161 0 72 72
                            value 'vtag' 105
                            string 'actn' "touchUpInside|pickTool"
                        }
                        widget 'butn' 114030 "ToolPickerRow2Tool3" {
                            frame 234 0 72 72
                            value 'vtag' 106
                            string 'actn' "touchUpInside|pickTool"
                        }
                    }
                }
                widget 'bszs' 114031 "ToolPickerSizeStrip" {
                    frame 15 260 280 80
                    value 'vtag' 120
                    value 'bgcl' 0xFFFFFFFF
                    string 'outl' "brushSize"
                }
            }
        }
    }
}
