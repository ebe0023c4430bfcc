#pragma once

// The empty root of the framework's classes and containers: no data and no virtual functions.
// Polymorphic classes declare their own virtual destructors.
class vCBaseObject { };
