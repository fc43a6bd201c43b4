# Items, media probe and cover thumbnails (library kiv_convert).
