#pragma once

#include <functional>
#include <string>

class CNavigationController;
class CPlatformServices;
class CPX3DocumentJobs;
class Pinxora_iPhoneAppDelegate;

// Paintings handed to the program in its window: on the command line, or as a painting file dropped on
// the window. The delegate takes each in (a copy in the paintings); the copy opens as a document job
// (the window goes on meanwhile, touches held), and a refusal is said on stderr as
// "PAINTING: why (result N)" besides the alert the delegate shows.
// Threads: main thread. Plain functions; the delegate, the jobs and the services are the program's and
// outlive what these install (the program takes the runner and the drop handler back first).

// Whether the path names a painting document (its extension, in any case).
bool IsPaintingFileName(const std::string& path);

// Has the delegate run its document work (the open of a painting it takes in, the restart save when the
// window loses the focus) as document jobs of jobs.
void RunDelegateWorkAsJobs(Pinxora_iPhoneAppDelegate& delegate, CPX3DocumentJobs& jobs);

// Has the gallery take the paintings handed over while it is the top screen of stack: it loads each
// in the background (the delegate neither opens it nor shows its note). The stack outlives the delegate's
// use of it: the program takes the hand-over back (SetGalleryHandOver(nullptr)) before the stack goes.
void LetGalleryTakeHandOvers(Pinxora_iPhoneAppDelegate& delegate, CNavigationController& stack);

// Hands the painting over; once the hand-over has ended (the open answered, or refused), a refusal is
// said on stderr, then concluded runs.
void HandOverPainting(
    Pinxora_iPhoneAppDelegate& delegate, const std::string& painting, std::function<void()> concluded);

// What a file dropped on the window does: a painting file is handed over as one given on the command
// line; any other file goes to the services (a picture kept for the picker, else refused with an
// alert).
std::function<void(const std::string&)> MakeDropHandler(
    Pinxora_iPhoneAppDelegate& delegate, CPlatformServices& services);
