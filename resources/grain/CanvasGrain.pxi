// The paper grain of every new painting: a 512 x 512 grey tile that the canvas repeats over the
// painting (it is centred on the canvas and wraps at its edges). Light values are the paper's peaks,
// dark ones its valleys, where strokes catch less paint.
//
// pxrc makes the picture itself from the numbers below, so the source is the whole recipe: value noise
// on lattices that span the tile (so it repeats without a seam), summed with the weights given and
// stretched to the full 0..255 range. Most of the weight sits in the finest octaves (2 to 8 pixels),
// the tooth a brush feels; the coarse ones give the gentle unevenness of real paper.
image ImageCanvasGrain "CanvasGrain" {
    noise 512 512
    seed 0x7A9E5
    octave 256 0.34
    octave 128 0.28
    octave 64 0.16
    octave 32 0.10
    octave 16 0.07
    octave 4 0.05
}
