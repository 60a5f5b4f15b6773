#!/bin/sh
# Starts the installed application bundle.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/orvelle/Orvelle.app/Contents/MacOS/orvelle" "$@"
