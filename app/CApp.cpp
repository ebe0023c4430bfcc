/*
 * Construction and teardown are left wholly to the base classes.
 */
#include <app/CApp.h>

CApp::CApp() = default;

CApp::~CApp() = default;
