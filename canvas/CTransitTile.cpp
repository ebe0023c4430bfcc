#include <canvas/CTransitTile.h>

CTransitTile::CTransitTile()
    : CImage16(kSide, kSide)
{
}

CTransitTile::~CTransitTile() = default;
