// The shift store lands here.
