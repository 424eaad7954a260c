#pragma once
/* The project's name and web address: the one home of both. Plain C, so the
   console-side apploader and the desktop tool read the same text. */

#define PROJECT_NAME "marrowby"
#define PROJECT_WEB_ADDRESS "marrowby.example"
