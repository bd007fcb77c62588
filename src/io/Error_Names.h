// The names the runtime-error report gives keys and the subtypes of mouse,
// other and asynchronous events ("<unknown>" for any other number). Each
// answer stays valid until the next call of the same function.
#pragma once

const char* Error_KeyName(int key);
const char* Error_MouseEventName(int subtype);
const char* Error_OtherEventName(int subtype);
const char* Error_AsyncEventName(int subtype);
