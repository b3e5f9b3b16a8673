#pragma once

// Names the running program to Qt and the desktop: its name, version, desktop entry and icon.
// It sets no display name on purpose: Qt would append one to every window title, and the
// windows' titles are their captions, exactly.
void setProgramIdentity();
// The name and version alone, which a program without a window system can take too.
void setProgramName();
