#pragma once
// The desktop build's stand-in for the app's Java side. It books, in the engine's JNI registry, every Java
// method the game calls, with what a desktop can do for it: open links with the system's URL service, answer
// that the internet is there and that the maker's earlier game is not installed, play placeholder adverts
// (DesktopAdverts), keep a local game-services account (DesktopGameServices), and log what has no desktop
// form (store pages, analytics, remote parameters). Then it starts the "activity" as a phone would: a Java
// thread hands the activity to the library through the export initJNIBridge.
//
// The answers that come back from Java (the earlier-game check, the ad and account answers) arrive through
// the exports on a Java thread and reach the game through MainThreadFunc on a later frame, as on a phone.

namespace desktopjava
{
// Books the exports and the stand-ins and hands the activity over; calling it again books them anew.
void install();
} // namespace desktopjava
