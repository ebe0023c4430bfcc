// The add-preset dialog (128200): the picture button (128215) with the preset's picture (128217) above
// its label, the name button (128221) whose label is the preset's name, Cancel (128206) and OK
// (128205). Each button is a push button: an image widget with its label (130301). The skin's title bar
// carries the dialog's title above them. Laid out at scale 1.
widget 'wdgt' 128200 "AddPresetDialog" {
    frame 0 0 340 216
    visible 1
    value 'lbdn' 1
    children {
        widget 'imwg' 128215 "AddPresetPicture" {
            frame 20 44 100 108
            visible 1
            value 'lbdn' 1
            colour 0xFFE4E4E8
            children {
                widget 'imwg' 128217 "AddPresetPictureImage" {
                    frame 18 8 64 64
                    visible 1
                    colour 0xFFB8B8C0
                }
                widget 'txwg' 130301 "AddPresetPictureLabel" {
                    frame 0 78 100 22
                    visible 1
                    colour 0xFF303034
                    font "DejaVu Sans"
                    pixelsize 15
                    justify "centre"
                    autosize 0
                    textid TextPresetPictureLabel 0
                }
            }
        }
        widget 'imwg' 128221 "AddPresetName" {
            frame 136 78 184 40
            visible 1
            value 'lbdn' 1
            colour 0xFFE4E4E8
            children {
                widget 'txwg' 130301 "AddPresetNameLabel" {
                    frame 6 10 172 22
                    visible 1
                    colour 0xFF303034
                    font "DejaVu Sans"
                    pixelsize 15
                    justify "centre"
                    autosize 0
                    text "Preset"
                }
            }
        }
        widget 'imwg' 128206 "AddPresetCancel" {
            frame 20 162 140 40
            visible 1
            value 'lbdn' 1
            colour 0xFFE4E4E8
            children {
                widget 'txwg' 130301 "AddPresetCancelLabel" {
                    frame 6 10 128 22
                    visible 1
                    colour 0xFF303034
                    font "DejaVu Sans"
                    pixelsize 15
                    justify "centre"
                    autosize 0
                    textid TextCancel 0
                }
            }
        }
        widget 'imwg' 128205 "AddPresetOK" {
            frame 180 162 140 40
            visible 1
            value 'lbdn' 1
            colour 0xFFE4E4E8
            children {
                widget 'txwg' 130301 "AddPresetOKLabel" {
                    frame 6 10 128 22
                    visible 1
                    colour 0xFF303034
                    font "DejaVu Sans"
                    pixelsize 15
                    justify "centre"
                    autosize 0
                    textid TextOK 0
                }
            }
        }
    }
}

// The tools' icons found by the icon ids of their select-tool commands, which the dialog shows as a
// preset's picture until the painter picks another: our tool drawings at scale 2, resampled to the
// picture's size. A tool without a drawing shows one colour.
image 111002 "PresetToolIconPastel" { icon "PXIP_ToolCrayon" 2 }
image 111003 "PresetToolIconEraser" { icon "PXIP_ToolEraser" 2 }
image 111007 "PresetToolIconOil" { icon "PXIP_ToolOil" 2 }
image 111009 "PresetToolIconTube" { icon "PXIP_ToolTube" 2 }
image 111010 "PresetToolIconKnife" { icon "PXIP_ToolKnife" 2 }
image 111011 "PresetToolIconPencil" { icon "PXIP_ToolPencil" 2 }
image 111014 "PresetToolIconFill" { icon "PXIP_ToolFill" 2 }
image 111017 "PresetToolIconInk" { icon "PXIP_ToolInk" 2 }
