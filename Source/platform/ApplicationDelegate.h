// SPDX-License-Identifier: MIT
#pragma once

// What the Application reports to the program: launching finished, quitting, losing the front,
// hiding and a second launch (reopen). Every hook runs on the main
// thread; the defaults do nothing.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate();

    virtual void applicationDidFinishLaunching() { }
    // False keeps the program running.
    virtual bool applicationShouldTerminate() { return true; }
    virtual void applicationWillTerminate() { }
    virtual void applicationWillResignActive() { }
    virtual void applicationWillHide() { }
    // A reopen with no window showing asks the first; when it answers true the second opens a
    // window and answers whether it did.
    virtual bool applicationShouldOpenUntitledFile() { return false; }
    virtual bool applicationOpenUntitledFile() { return false; }
};
