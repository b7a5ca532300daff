.pragma library
// The address of one of the call screens' icons.
function source(name) { return "qrc:/quorvane/calls/icons/" + name + ".svg" }
