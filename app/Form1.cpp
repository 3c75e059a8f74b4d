/*
 * Takes over the display, then alternates drawing passes with event dispatch. Init depends on its
 * order: exclusive control, the 16-bit mode, the primary surface with its one back buffer, then
 * the surfaces to draw from. Leaving goes through EndIt, where vb::End throws, so the loop is
 * unwound and Init does not return.
 */
#include "app/Form1.h"

#include "resources/Icon.h"

using namespace dx7;

namespace {

vb::FormDescription StoredDescription() {
    vb::FormDescription d;
    d.Caption = "Tarnavel";
    d.BorderStyle = 0;
    d.ScaleMode = 3;
    d.Icon = resources::IconFile();
    d.Left = 2355;
    d.Top = 1620;
    // In twips, 15 to a pixel: 7065 by 5625 makes a client area of 471 by 375 pixels.
    d.ClientWidth = 7065;
    d.ClientHeight = 5625;
    return d;
}

}  // namespace

Form1::Form1() : vb::Form(StoredDescription()) {}

void Form1::Init() {
    try {
        directDraw = directX->DirectDrawCreate("");
        directDraw.SetCooperativeLevel(hWnd(),
                                       DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX);
        directDraw.SetDisplayMode(geometry::kScreenWidth, geometry::kScreenHeight, 16, 0, 0);
        Show();

        primaryDesc.lFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        primaryDesc.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        primaryDesc.lBackBufferCount = 1;
        primarySurface = directDraw.CreateSurface(primaryDesc);

        DDSCAPS2 caps;
        caps.lCaps = DDSCAPS_BACKBUFFER;
        backBuffer = primarySurface.GetAttachedSurface(caps);
        backBuffer.SetForeColor(vb::RGB(255, 255, 255));

        InitSurfaces();

        rateText = "Checking";
        ready = true;
        running = true;
        while (running) {
            blt();
            vb::DoEvents();
        }
    } catch (const vb::Error& e) {
        // Kept so the runtime can say why the program ended.
        vb::Err = e;
        // With Err set first, RunForm reports the error and returns 1.
        EndIt();
    }
}

void Form1::EndIt() {
    directDraw.RestoreDisplayMode();
    directDraw.SetCooperativeLevel(hWnd(), DDSCL_NORMAL);
    vb::End();
}
