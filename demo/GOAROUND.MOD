Demo mode GOAROUND: Go-around from short final - a truck is on the runway.
